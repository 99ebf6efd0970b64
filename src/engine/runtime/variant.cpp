/*
 * Implements the Variant value: its text and array bodies, the conversions between its types,
 * text-to-number and text-to-date parsing and their printing, array creation, indexing and
 * resizing, and the slow paths of the script operators. Arrays keep their elements in a
 * reference-counted body that several variants may share, and every write goes through
 * arrForWrite, which first copies a shared body so the other holders keep the old elements.
 * Operators and conversions first deref their operands, and the operators then sort each side into
 * a Kind that picks the result type. Failed conversions raise cast errors that name both types.
 * Range problems raise overflow errors.
 */
#include "engine/runtime/variant.h"
#include "engine/runtime/variant_vector.h"

#include "engine/runtime/value_limits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarn {

// ---- bodies -----------------------------------------------------------------------------

struct Variant::StrBody final : VariantBody {
    // Text variants keep their characters in this heap body, reached through v_.body with heap_
    // set. The text is moved in.
    explicit StrBody(UString t) : text(std::move(t)) {}
    UString text;
};

// Null for any type but varUString, so callers such as rawString can test the pointer instead of
// the type.
Variant::StrBody *Variant::str() const noexcept {
    return type_ == varUString ? static_cast<StrBody *>(v_.body) : nullptr;
}

// A by-reference array holds a pointer to another Variant in v_.ref, not a body, so it yields null
// here. That is why callers deref before asking for the array.
Variant::ArrBody *Variant::arr() const noexcept {
    return isArray() && !isByRef() ? static_cast<ArrBody *>(v_.body) : nullptr;
}

// Copy-on-write. A body shared with other variants is cloned, and this variant gives up its hold
// on the old one before anything is written, so the other holders are unaffected. It throws when
// this is not a direct array.
Variant::ArrBody *Variant::arrForWrite() {
    ArrBody *a = arr();
    if (!a) throw EVariantInvalidArgError();
    if (a->shared()) {
        auto *copy = new ArrBody(*a);
        a->release();
        v_.body = copy;
        a = copy;
    }
    return a;
}

// ---- type names and errors ----------------------------------------------------------------

namespace {

// Names the base type codes. It gives null for codes without a name, and varTypeAsText prints
// those in hex instead.
const char16_t *baseTypeName(TVarType t) {
    switch (t) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varSmallint: return u"Smallint";
    case varInteger: return u"Integer";
    case varSingle: return u"Single";
    case varDouble: return u"Double";
    case varCurrency: return u"Currency";
    case varDate: return u"Date";
    case varOleStr: return u"OleStr";
    case varDispatch: return u"Dispatch";
    case varError: return u"Error";
    case varBoolean: return u"Boolean";
    case varVariant: return u"Variant";
    case varUnknown: return u"Unknown";
    case 0x000E: return u"Decimal";
    case varShortInt: return u"ShortInt";
    case varByte: return u"Byte";
    case varWord: return u"Word";
    case varLongWord: return u"LongWord";
    case varInt64: return u"Int64";
    case varUInt64: return u"UInt64";
    case varString: return u"String";
    case 0x0101: return u"Any";
    case varUString: return u"UnicodeString";
    default: return nullptr;
    }
}

UString ascii(const char *s) { return fromLatin1(s); }

} // namespace

// Strips the array and by-ref flags to name the base type, then adds the flags as prefixes, by-ref
// outermost. An Integer array held by reference reads "ByRef Array Integer", and an unnamed base
// code such as 0x42 reads "$0042".
UString varTypeAsText(TVarType type) {
    UString result;
    const TVarType base = type & varTypeMask;
    if (const char16_t *name = baseTypeName(base)) {
        result = name;
    } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "$%04X", unsigned(base));
        result = ascii(buf);
    }
    if (type & varArray) result = u"Array " + result;
    if (type & varByRef) result = u"ByRef " + result;
    return result;
}

// Conversions that meet a type or text they cannot read end here. The message names both the
// source type and the target type.
void raiseVarCastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(u"Could not convert variant of type (" + varTypeAsText(from) + u") into type (" +
                                varTypeAsText(to) + u")");
}

// ---- number <-> text ----------------------------------------------------------------------

namespace {

// Every code unit up to and including space counts as blank, so tabs, line breaks and other
// control characters are trimmed as well.
bool isBlank(char16_t c) { return c <= u' '; }

UStringView trimBlanks(UStringView s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Gives the value of one hex digit in either case, and -1 for anything else.
int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

// Accepts optional blanks, an optional sign, then either decimal digits or hex digits after "$" or
// "0x". Empty text, other characters and decimal values outside Int64 are rejected. For example, "
// -42 " gives -42, and "-9223372036854775808" passes because a negative value may reach 2^63 in
// magnitude.
bool tryTextToInt64(UStringView text, std::int64_t &out) {
    UStringView s = trimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t value = 0;
    if (s.front() == u'$' || (s.size() > 1 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))) {
        s.remove_prefix(s.front() == u'$' ? 1 : 2);
        // At most 16 hex digits are allowed, so the 4-bit shifts below never push bits out of the
        // 64-bit value.
        if (s.empty() || s.size() > 16) return false;
        for (char16_t c : s) {
            const int d = hexDigit(c);
            if (d < 0) return false;
            value = value << 4 | unsigned(d);
        }
        // Hex text is a bit pattern: "$FFFFFFFFFFFFFFFF" is -1.
        out = negative ? std::int64_t(0 - value) : std::int64_t(value);
        return true;
    }
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return false;
        // Stops before value * 10 + 9 could wrap 64 bits. The signed limit is applied exactly
        // further down.
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return false;
        value = value * 10 + unsigned(c - u'0');
    }
    // The negative side allows one more unit of magnitude, because 2^63 negated is INT64_MIN. The
    // negation is done in unsigned arithmetic before the cast.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    if (value > limit) return false;
    out = negative ? std::int64_t(0 - value) : std::int64_t(value);
    return true;
}

// Integer text is tried first, so hex and large integers keep their exact value before turning
// into a Double. Other text must have the shape [sign] digits [.digits] [e[sign]digits] with at
// least one mantissa digit: "1.", ".5" and "2e-3" pass, while "." and "1e" do not.
bool tryTextToDouble(UStringView text, double &out) {
    std::int64_t asInt;
    if (tryTextToInt64(text, asInt)) {
        out = double(asInt);
        return true;
    }
    UStringView s = trimBlanks(text);
    // Check the shape first: from_chars alone would also take "inf", "nan" and hex floats.
    std::string ascii;
    ascii.reserve(s.size());
    std::size_t i = 0;
    bool sign = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        // Only the minus sign is copied on, so the text given to from_chars never starts with "+".
        if (s[i] == u'-') ascii.push_back('-');
        sign = true;
        ++i;
    }
    (void)sign;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(char(s[i++])); ++digits; }
    if (i < s.size() && s[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(char(s[i++])); ++digits; }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(char(s[i++]));
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(char(s[i++])); ++expDigits; }
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    // Puts a 0 before a leading point: ".5" becomes "0.5" and "-.5" becomes "-0.5". The
    // mantissa-digit check above guarantees the text is not empty here.
    if (ascii.front() == '.' || (ascii.size() > 1 && ascii[0] == '-' && ascii[1] == '.'))
        ascii.insert(ascii.front() == '-' ? 1 : 0, 1, '0');
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // An exponent carrying a minus sign means the value is too small, so the result is zero;
    // otherwise the result is infinity. Either way it takes the mantissa's sign, so "-1e999" gives
    // -infinity and "1e-999" gives 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Far too large or too small: keep the classic behaviour of infinity / zero.
        const bool negativeExp = ascii.find("e-") != std::string::npos;
        value = negativeExp ? 0.0 : std::numeric_limits<double>::infinity();
        if (ascii[0] == '-') value = -value;
    } else if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) {
        return false;
    }
    out = value;
    return true;
}

// Rounds to the nearest integer with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4,
// and -2.5 gives -2. NaN fails the range test and throws an overflow error.
std::int64_t roundHalfEven(double value) {
    // 2^63 is exactly representable; everything at or above it does not fit.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) throw EVariantOverflowError();
    double f = std::floor(value);
    const double diff = value - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    // The value is checked again after rounding up, so the cast to int64 stays within range.
    if (f >= 9223372036854775808.0) throw EVariantOverflowError();
    return std::int64_t(f);
}

UString formatFloatGeneral(double value, int precision) {
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
    if (value == 0) return u"0";
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    char buf[64];
    // Asking for precision - 1 digits after the point in scientific form gives exactly `precision`
    // significant digits, already rounded.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    std::string sci(buf, res.ptr);
    // sci is "[-]d.ddde[+-]xx"
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const std::size_t ePos = sci.find('e');
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    if (negative) out.push_back('-');
    if (exponent >= precision || exponent < -5) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0.";
        // A negative exponent e needs -e - 1 zeros after the point. For example, 0.00123 has
        // exponent -3 and prints "0." then "00" then "123".
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        const std::size_t intDigits = std::size_t(exponent) + 1;
        // When fewer significant digits remain than there are integer places, the gap is filled
        // with zeros. For example, 1.2e3 with digits "12" and four integer places prints "1200".
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            // Otherwise the digits split at the point: 1234.5 has exponent 3, so four digits go
            // before the point and "5" goes after it.
            out.append(digits, 0, intDigits);
            out.push_back('.');
            out.append(digits, intDigits, std::string::npos);
        }
    }
    return ascii(out.c_str());
}

namespace {

UString int64ToText(std::int64_t v) { return ascii(std::to_string(v).c_str()); }

// Currency is kept as the value times 10000. This prints the whole part, then up to four fraction
// digits with trailing zeros dropped. Scaled -12345 prints "-1.2345", 15000 prints "1.5", and
// 20000 prints "2".
UString currencyToText(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN keeps its full magnitude.
    const std::uint64_t mag = negative ? 0 - std::uint64_t(scaled) : std::uint64_t(scaled);
    std::string out = negative ? "-" : "";
    out += std::to_string(mag / 10000);
    std::uint64_t frac = mag % 10000;
    if (frac) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", unsigned(frac));
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return ascii(out.c_str());
}

constexpr long long kDayZeroBeforeUnix = 25569; // 1899-12-30 is 25569 days before 1970-01-01

// Counts days since 1970-01-01 for a proleptic Gregorian date. It works in 400-year eras of 146097
// days, with years starting in March so the leap day falls last. Worked through for 1970-01-01: y
// becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 gives 0.
long long daysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool leapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads up to three unsigned numbers separated by sep; false on any other shape.
bool readParts(UStringView s, char16_t sep, int minParts, long long (&parts)[3], int &count) {
    // parts and count are filled from the left, and count says how many parts were read.
    count = 0;
    std::size_t i = 0;
    while (true) {
        // A fourth number fails the parse, since no date or time has more than three parts.
        if (count == 3) return false;
        long long v = 0;
        std::size_t digits = 0;
        // Each part stops at six digits. A seventh digit is then neither the end nor the
        // separator, so the parse fails and the values stay small.
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && digits < 6) {
            v = v * 10 + (s[i++] - u'0');
            ++digits;
        }
        if (digits == 0) return false;
        parts[count++] = v;
        if (i == s.size()) break;
        if (s[i] != sep) return false;
        ++i;
    }
    // minParts lets a time leave out its seconds, while a date must have all three parts.
    return count >= minParts;
}

// The separator is '-' when the text contains one, otherwise '/'. The parts must come as year,
// month, day, and impossible days are rejected, so day 29 of February passes only in leap years. A
// valid date such as 2000-01-01 gives 10957 + 25569 = 36526.
bool parseDate(UStringView s, double &days) {
    long long p[3];
    int n;
    if (!readParts(s, s.find(u'-') != UStringView::npos ? u'-' : u'/', 3, p, n)) return false;
    const long long y = p[0], m = p[1], d = p[2];
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    if (d > monthDays[m - 1] + (m == 2 && leapYear(y) ? 1 : 0)) return false;
    days = double(daysFromCivil(y, m, d) + kDayZeroBeforeUnix);
    return true;
}

bool parseTime(UStringView s, double &fraction) {
    // The parts start at zero so that a time without seconds reads them as 0.
    long long p[3] = {0, 0, 0};
    int n;
    if (!readParts(s, u':', 2, p, n)) return false;
    // Returns the fraction of a day: 6:00 gives 0.25, and 18:30 gives 0.770833...
    if (p[0] > 23 || p[1] > 59 || p[2] > 59) return false;
    fraction = double(p[0] * 3600 + p[1] * 60 + p[2]) / 86400.0;
    return true;
}

// Accepts a date alone (whole days), a time alone (a fraction below 1), or a date, blanks, and a
// time. Blanks around the time are trimmed.
bool parseDateTime(UStringView text, double &out) {
    const UStringView s = trimBlanks(text);
    const std::size_t space = s.find(u' ');
    double days = 0, fraction = 0;
    if (space == UStringView::npos) {
        if (parseDate(s, days)) {
            out = days;
            return true;
        }
        if (parseTime(s, fraction)) {
            out = fraction;
            return true;
        }
        return false;
    }
    if (!parseDate(s.substr(0, space), days) || !parseTime(trimBlanks(s.substr(space + 1)), fraction)) return false;
    // Before day 0 the time still counts forwards: 29 Dec 1899 06:00 is -1.25.
    out = days < 0 ? days - fraction : days + fraction;
    return true;
}

// Day 0 is 30 December 1899; shown as yyyy/m/d and H:mm:ss, the time left out at midnight
// and the date left out for a pure time of day.
UString dateToText(double value) {
    // NaN, infinity and values beyond 3e6 days either way are printed as plain numbers rather than
    // as calendar dates.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return formatFloatGeneral(value);
    const double dayPart = std::trunc(value);
    // The time is taken from the fraction's magnitude, because before day 0 the time counts
    // forwards: -1.25 is day -1 at 6:00. The value is rounded to whole milliseconds.
    const long long msTotal = std::llround(std::fabs(value - dayPart) * 86400000.0);
    long long days = (long long)dayPart - kDayZeroBeforeUnix; // days since 1970-01-01
    // civil-from-days (proleptic Gregorian)
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    const long long secs = msTotal / 1000;
    char buf[64];
    std::string out;
    // The date is shown unless the value is day 0 with a time, and the time is shown unless it is
    // exactly midnight. So 0 prints "1899/12/30", 0.5 prints "12:00:00", and 36526.25 prints
    // "2000/1/1 6:00:00".
    if (dayPart != 0 || msTotal == 0) {
        std::snprintf(buf, sizeof buf, "%lld/%lld/%lld", y, m, d);
        out = buf;
    }
    if (msTotal != 0) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", secs / 3600 % 24, secs / 60 % 60, secs % 60);
        if (!out.empty()) out.push_back(' ');
        out += buf;
    }
    return ascii(out.c_str());
}

// Only ASCII A to Z in `a` are lowered, so `b` must already be lowercase ASCII. Both strings must
// have the same length.
bool equalsNoCase(UStringView a, const char *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != char16_t(b[i])) return false;
    }
    return i == a.size() && b[i] == 0;
}

bool isStoredAsInt64(TVarType t) { return VariantAccess::storedAsInt64(t); }

} // namespace

// ---- construction ---------------------------------------------------------------------------

Variant::Variant(UString text) : type_(varUString), heap_(true) { v_.body = new StrBody(std::move(text)); }
Variant::Variant(UStringView text) : Variant(UString(text)) {}
// A null pointer makes an empty text.
Variant::Variant(const char16_t *text) : Variant(UString(text ? text : u"")) {}

// Scales by 10000 and rounds half to even, so 1.23456 becomes scaled 12346. NaN throws here, and
// values whose scaled form leaves the Int64 range throw in roundHalfEven.
Variant Variant::fromCurrency(double value) {
    if (std::isnan(value)) throw EVariantOverflowError();
    return fromCurrencyScaled(roundHalfEven(value * 10000.0));
}

// The variant takes the interface as its body, marked Dispatch or Unknown. A null interface gives
// Empty.
Variant Variant::fromInterface(VariantInterface *intf, bool dispatch) {
    Variant r;
    if (!intf) return r;
    r.type_ = dispatch ? varDispatch : varUnknown;
    r.heap_ = true;
    r.v_.body = intf;
    return r;
}

// Follows by-reference links for at most kMaxRefChain steps, so the new reference points at a
// value rather than at another reference.
Variant Variant::byRefFinal(Variant *target) noexcept {
    for (int i = 0; i < kMaxRefChain && target->isByRef(); ++i) target = target->v_.ref;
    return byRef(target);
}

// Any non-text variant yields an empty text. The empty text is a static so that a reference can be
// returned.
const UString &Variant::rawString() const noexcept {
    static const UString empty;
    StrBody *s = str();
    return s ? s->text : empty;
}

void Variant::appendTextInPlace(UStringView text) {
    // The text's own growth is geometric, so a run of appends costs amortised O(1) each.
    UString &t = str()->text;
    // Precondition: this variant holds a text, since str() is null otherwise. The limit is checked
    // before the text grows, so a rejected append leaves the text as it was.
    CheckTextLength(std::uint64_t(t.size()) + text.size());
    t.append(text);
}

void Variant::truncateTextInPlace(std::size_t length) {
    UString &t = str()->text;
    // Only shortens the text. A length at or past the end leaves it unchanged.
    if (length < t.size()) t.resize(length);
}

// Boolean is not counted as an integer kind here, although kindOf treats it as Int32 for the
// operators.
bool Variant::isIntegerKind() const noexcept {
    switch (type_) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// Date counts as numeric. Empty, Null, Boolean and text do not.
bool Variant::isNumeric() const noexcept {
    switch (type_) {
    case varSingle: case varDouble: case varCurrency: case varDate:
        return true;
    default:
        return isIntegerKind();
    }
}

// ---- conversions ----------------------------------------------------------------------------

namespace {

// The integral value of v for a conversion to `target` (varInteger or varInt64).
std::int64_t integralOf(const Variant &v, TVarType target) {
    const TVarType t = v.type();
    // Types stored in the signed 64-bit slot are returned directly, without a range check against
    // the target.
    if (isStoredAsInt64(t)) return v.rawInt64();
    switch (t) {
    case varEmpty: return 0;
    case varUInt64:
        // A UInt64 with its top bit set is above INT64_MAX and overflows.
        if (v.rawInt64() < 0) throw EVariantOverflowError();
        return v.rawInt64();
    case varSingle:
    case varDouble:
    case varDate: return roundHalfEven(v.toDouble());
    case varCurrency: {
        const std::int64_t s = v.rawInt64();
        // Rounds the scaled value to whole units, half to even. 25000 (2.5) gives 2, 35000 gives
        // 4, -25000 gives -2, and -16000 (-1.6) gives -2 because the remainder -6000 is below
        // -5000.
        std::int64_t q = s / 10000, r = s % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        else if (r < -5000 || (r == -5000 && (q & 1))) --q;
        return q;
    }
    case varUString: {
        std::int64_t i;
        // Integer text keeps its exact value. Decimal text is then rounded half to even, so "2.5"
        // gives 2 and "3.5" gives 4.
        if (tryTextToInt64(v.rawString(), i)) return i;
        double d;
        if (tryTextToDouble(v.rawString(), d)) return roundHalfEven(d);
        raiseVarCastError(t, target);
    }
    default:
        raiseVarCastError(t, target);
    }
}

// Numbers the operators round: integer kinds exactly, the rest through Double. Integer
// kinds skip Double on purpose: above 2^53 it would drop low bits, and and/or/xor, div/mod
// and shl/shr are about exact bits and quotients.
std::int64_t rounded(const Variant &v) {
    if (isStoredAsInt64(v.type())) return v.rawInt64();
    if (v.type() == varEmpty) return 0;
    return roundHalfEven(v.toDouble());
}

} // namespace

// Nonzero numbers are true. Text with surrounding blanks may read "true" or "false" in any case;
// otherwise a number text decides, so " TRUE " is true and "0.0" is false. Other text and unlisted
// types, Null among them, throw a cast error.
bool Variant::toBoolean() const {
    const Variant &v = deref();
    const TVarType t = v.type_;
    if (isStoredAsInt64(t)) return v.v_.i64 != 0;
    switch (t) {
    case varEmpty: return false;
    case varUInt64: return v.v_.u64 != 0;
    case varSingle: return v.v_.f32 != 0;
    case varDouble: case varDate: return v.v_.f64 != 0;
    case varCurrency: return v.v_.i64 != 0;
    case varUString: {
        const UStringView s = trimBlanks(v.rawString());
        if (equalsNoCase(s, "true")) return true;
        if (equalsNoCase(s, "false")) return false;
        double d;
        if (tryTextToDouble(s, d)) return d != 0;
        raiseVarCastError(t, varBoolean);
    }
    default:
        raiseVarCastError(t, varBoolean);
    }
}

std::int64_t Variant::toInt64() const { return integralOf(deref(), varInt64); }

// An Integer is read directly. Any other type takes the Int64 conversion and must then fit 32
// bits, or it throws overflow.
std::int32_t Variant::toInteger() const {
    const Variant &v = deref();
    if (v.type_ == varInteger) return v.v_.i32;
    const std::int64_t i = integralOf(v, varInteger);
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        throw EVariantOverflowError();
    return std::int32_t(i);
}

double Variant::toDouble() const {
    const Variant &v = deref();
    const TVarType t = v.type_;
    if (isStoredAsInt64(t)) return double(v.v_.i64);
    switch (t) {
    case varEmpty: return 0;
    case varUInt64: return double(v.v_.u64);
    case varSingle: return v.v_.f32;
    case varDouble: case varDate: return v.v_.f64;
    // Currency divides its scaled value by 10000, so scaled 12345 gives 1.2345.
    case varCurrency: return double(v.v_.i64) / 10000.0;
    case varUString: {
        double d;
        if (tryTextToDouble(v.rawString(), d)) return d;
        raiseVarCastError(t, varDouble);
    }
    default:
        raiseVarCastError(t, varDouble);
    }
}

// Text is read as a number first, so "2.5" is day 2 at noon, and only then as a date, a time, or
// both.
double Variant::toDateTime() const {
    const Variant &v = deref();
    if (v.type_ != varUString) return v.toDouble();
    double d;
    if (tryTextToDouble(v.rawString(), d) || parseDateTime(v.rawString(), d)) return d;
    raiseVarCastError(varUString, varDate);
}

// Single prints with 7 significant digits, Double with formatFloatGeneral's default, and Boolean
// as True or False. Null and unlisted types throw a cast error.
UString Variant::toUString() const {
    const Variant &v = deref();
    const TVarType t = v.type_;
    switch (t) {
    case varEmpty: return UString();
    case varBoolean: return v.v_.i16 ? u"True" : u"False";
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varError:
        return int64ToText(v.v_.i64);
    case varUInt64: return ascii(std::to_string(v.v_.u64).c_str());
    case varSingle: return formatFloatGeneral(v.v_.f32, 7);
    case varDouble: return formatFloatGeneral(v.v_.f64);
    case varCurrency: return currencyToText(v.v_.i64);
    case varDate: return dateToText(v.v_.f64);
    case varUString: return v.rawString();
    default:
        raiseVarCastError(t, varUString);
    }
}

Variant Variant::asType(TVarType type) const {
    const Variant &v = deref();
    if (type == varOleStr || type == varString) type = varUString;
    // The value is returned as it is when it already has the target type. OleStr and String
    // targets were turned into UnicodeString just above.
    if (v.type_ == type && !v.isByRef()) return v;
    // Narrow integer targets first pass through toInteger or toInt64 and are then range-checked
    // here, so 300 to Byte or -1 to Word throws overflow.
    auto inRange = [](std::int64_t i, std::int64_t lo, std::int64_t hi) {
        if (i < lo || i > hi) throw EVariantOverflowError();
        return i;
    };
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return null();
    case varSmallint: return scalar(varSmallint, inRange(v.toInteger(), INT16_MIN, INT16_MAX));
    case varInteger: return Variant(v.toInteger());
    case varSingle: return fromSingle(float(v.toDouble()));
    case varDouble: return Variant(v.toDouble());
    case varCurrency:
        if (isStoredAsInt64(v.type_)) {
            std::int64_t scaled;
            // Integer kinds are scaled by 10000 exactly, with an overflow check, instead of
            // passing through Double: 5 becomes scaled 50000.
            if (__builtin_mul_overflow(v.v_.i64, std::int64_t(10000), &scaled)) throw EVariantOverflowError();
            return fromCurrencyScaled(scaled);
        }
        return fromCurrency(v.toDouble());
    case varDate: return fromDate(v.toDateTime());
    case varUString: return Variant(v.toUString());
    case varBoolean: return Variant(v.toBoolean());
    case varError: return fromError(v.toInteger());
    case varShortInt: return scalar(varShortInt, inRange(v.toInteger(), INT8_MIN, INT8_MAX));
    case varByte: return scalar(varByte, inRange(v.toInteger(), 0, UINT8_MAX));
    case varWord: return scalar(varWord, inRange(v.toInteger(), 0, UINT16_MAX));
    case varLongWord: return scalar(varLongWord, inRange(v.toInt64(), 0, UINT32_MAX));
    case varInt64: return Variant(v.toInt64());
    case varUInt64:
        if (v.type_ == varUInt64) return v;
        // From any source but UInt64, only values from 0 to INT64_MAX can be produced. Negative
        // values overflow.
        return fromUInt64(std::uint64_t(inRange(v.toInt64(), 0, INT64_MAX)));
    case varVariant: return v;
    default:
        raiseVarCastError(v.type_, type);
    }
}

// Needs a one-dimensional array. A byte array's storage is copied out. For other arrays each
// element is converted to an integer, and any element that fails, or lands outside 0 to 255, gives
// an invalid-argument error.
TBytes Variant::toBytes() const {
    const Variant &v = deref();
    ArrBody *a = v.arr();
    if (!a || a->bounds.size() != 1) throw EVariantInvalidArgError();
    if (a->isBytes()) return a->bytes;
    TBytes out;
    out.reserve(a->items.size());
    for (const Variant &item : a->items) {
        std::int64_t b;
        try {
            b = item.toInt64();
        } catch (const EVariantError &) {
            throw EVariantInvalidArgError();
        }
        if (b < 0 || b > 255) throw EVariantInvalidArgError();
        out.push_back(std::uint8_t(b));
    }
    return out;
}

// ---- host-call conversions ------------------------------------------------------------------

namespace {

// Works on a copy of the text, turning its first comma into a point so that "1,5" reads 1.5. The
// variant itself is left unchanged.
double hostTextToDouble(const Variant &v, TVarType target) {
    UString text = v.rawString();
    const auto comma = text.find(u',');
    if (comma != UString::npos) text[comma] = u'.';
    double d;
    if (!tryTextToDouble(text, d)) raiseVarCastError(varUString, target);
    return d;
}

} // namespace

// Keeps the low 32 bits instead of range-checking, so LongWord 4294967295 gives -1. Floats,
// Currency and Dates round half to even first, and text reads as a number. Boolean gives 0 or 1,
// interfaces and Null give 0, and other types fall back to toInteger.
std::int32_t Variant::toHostInteger() const {
    const Variant &v = deref();
    switch (v.type_) {
    case varSmallint: case varInteger: case varError: case varByte: case varWord: case varLongWord:
        return std::int32_t(std::uint32_t(v.v_.i64));
    case varSingle: case varDouble: case varCurrency: case varDate:
        return std::int32_t(std::uint32_t(std::uint64_t(integralOf(v, varInteger))));
    case varUString:
        return std::int32_t(std::uint32_t(std::uint64_t(roundHalfEven(hostTextToDouble(v, varInteger)))));
    case varBoolean: return v.v_.i16 ? 1 : 0;
    case varDispatch: case varUnknown: case varNull: return 0;
    default: return v.toInteger();
    }
}

// Works like toHostInteger but keeps all 64 bits. Int64 is read directly.
std::int64_t Variant::toHostInt64() const {
    const Variant &v = deref();
    switch (v.type_) {
    case varSmallint: case varInteger: case varError: case varByte: case varWord: case varLongWord:
    case varInt64:
        return v.v_.i64;
    case varSingle: case varDouble: case varCurrency: case varDate:
        return integralOf(v, varInt64);
    case varUString: return roundHalfEven(hostTextToDouble(v, varInt64));
    case varBoolean: return v.v_.i16 ? 1 : 0;
    case varDispatch: case varUnknown: case varNull: return 0;
    default: return v.toInteger();
    }
}

double Variant::toHostFloat() const {
    const Variant &v = deref();
    switch (v.type_) {
    case varUString: return hostTextToDouble(v, varDouble);
    case varBoolean: return v.v_.i16 ? 1 : 0;
    case varDispatch: case varUnknown: case varNull: return 0;
    default: return v.toDouble();
    }
}

std::int64_t Variant::toHostChar() const {
    const Variant &v = deref();
    switch (v.type_) {
    // Int64 and the other integer kinds are ordinals too: integer literals are Int64, and
    // Chr(65) must not read as 0.
    case varSmallint: case varInteger: case varError: case varByte: case varWord: case varLongWord:
    case varInt64: case varShortInt: case varUInt64:
        return v.v_.i64;
    case varSingle: case varDouble: case varCurrency: case varDate:
        return integralOf(v, varInt64);
    // Text gives the code of its first UTF-16 unit, so "A" gives 65. Empty text gives 0.
    case varUString: return v.rawString().empty() ? 0 : v.rawString()[0];
    case varBoolean: return v.v_.i16 ? 1 : 0;
    default: return 0;
    }
}

// ---- text elements ----------------------------------------------------------------------------

Variant Variant::stringChar(std::int32_t index) const {
    // The index is one-based. An index out of range gives empty text rather than an error, while a
    // non-text variant throws.
    const Variant &v = deref();
    if (v.type_ != varUString) throw EVariantInvalidOpError();
    const UString &s = v.rawString();
    if (index < 1 || std::size_t(index) > s.size()) return Variant(UString());
    return Variant(UString(1, s[std::size_t(index) - 1]));
}

// Replaces the character at a one-based index with the whole text of `value`, which may be empty
// or longer. An index past the end appends, and an index below 1 inserts at the front.
void Variant::stringPutChar(std::int32_t index, const Variant &value) {
    Variant &v = deref();
    if (v.type_ != varUString) throw EVariantInvalidOpError();
    const UString insert = value.toUString();
    UString text = v.rawString();
    // Delete(S, index, 1) then Insert(value, S, index), with their clipping.
    if (index >= 1 && std::size_t(index) <= text.size()) text.erase(std::size_t(index) - 1, 1);
    std::size_t at = index < 1 ? 0 : std::size_t(index) - 1;
    if (at > text.size()) at = text.size();
    text.insert(at, insert);
    // The edited copy becomes a new text variant, replacing this variant's previous text body.
    v = Variant(std::move(text));
}

// ---- arrays -----------------------------------------------------------------------------------

namespace {

// Element types that createArray accepts. Empty, Null and interfaces are refused.
bool validElementType(TVarType t) {
    switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varUString: case varError: case varBoolean: case varVariant: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// Gives the fill value for new elements: Empty for Variant, empty text for text, otherwise 0
// converted to the element type, such as False for Boolean.
Variant zeroOf(TVarType t) {
    switch (t) {
    case varVariant: return Variant();
    case varUString: return Variant(UString());
    default: return Variant(std::int32_t(0)).asType(t);
    }
}

} // namespace

// Each bound gives high - low + 1 elements, and an extent of 0 (high = low - 1) is allowed. The
// element count must stay within Int32 and the size limit. Bounds [1..3, 0..1] give 6 elements.
// Byte arrays store raw bytes; other types store Variants.
Variant Variant::createArray(std::span<const VarArrayBound> bounds, TVarType elementType) {
    if (elementType == varOleStr || elementType == varString) elementType = varUString;
    if (!validElementType(elementType)) throw EVariantBadVarTypeError();
    if (bounds.empty()) throw EVariantArrayCreateError(u"Invalid array dimension");
    std::uint64_t count = 1;
    for (const VarArrayBound &b : bounds) {
        // The extent is computed in 64 bits, so bounds spanning the whole Int32 range cannot
        // overflow.
        const std::int64_t extent = std::int64_t(b.high) - b.low + 1;
        if (extent < 0) throw EVariantArrayCreateError(u"Error creating variant or safe array");
        count *= std::uint64_t(extent);
        // Checked after each multiplication: count is at most 2^31 before each step and an extent
        // at most 2^32, so the product always fits 64 bits.
        if (count > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            throw EVariantArrayCreateError(u"Error creating variant or safe array");
    }
    CheckArraySize(count, elementType == varByte ? 1 : sizeof(Variant));
    auto *body = new ArrBody();
    Variant r;
    r.type_ = varArray | elementType;
    r.heap_ = true;
    r.v_.body = body; // owned by r from here on, also if the allocations below throw
    body->elemType = elementType;
    body->bounds.assign(bounds.begin(), bounds.end());
    if (elementType == varByte) body->bytes.assign(count, 0);
    else body->items.assign(count, zeroOf(elementType));
    return r;
}

Variant Variant::createVector(std::vector<Variant> items) {
    // Each by-reference item is replaced by a copy of the value it points at, so the vector keeps
    // no pointers to other variants.
    for (Variant &item : items)
        if (item.isByRef()) item = Variant(item.deref());
    const std::int32_t n = std::int32_t(items.size());
    // Builds a zero-based Variant vector of n elements and then moves the items in over the
    // filler. No items gives bounds 0..-1.
    Variant r = createArray({VarArrayBound{0, n - 1}}, varVariant);
    static_cast<ArrBody *>(r.v_.body)->items = std::move(items);
    return r;
}

// Copies `size` bytes into a new zero-based byte array. A size above INT32_MAX throws.
Variant Variant::fromBytes(const std::uint8_t *data, std::size_t size) {
    if (size > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw EVariantArrayCreateError(u"Error creating variant or safe array");
    auto *body = new ArrBody();
    Variant r;
    r.type_ = varArray | varByte;
    r.heap_ = true;
    r.v_.body = body;
    body->elemType = varByte;
    body->bounds.push_back({0, std::int32_t(size) - 1});
    body->bytes.assign(data, data + size);
    return r;
}

namespace {

// Offset of an element, first index fastest; throws for a wrong count or an index out of bounds.
std::size_t elementOffset(const std::vector<VarArrayBound> &bounds, std::span<const std::int32_t> idx) {
    // The one-dimensional case is handled first. For several dimensions, bounds [1..3, 0..1] with
    // indexes (2, 1) give offset (2-1)*1 + (1-0)*3 = 4.
    if (idx.size() != bounds.size()) throw EVariantInvalidArgError();
    if (idx.size() == 1) { // vectors are nearly all arrays scripts use
        if (idx[0] < bounds[0].low || idx[0] > bounds[0].high) throw EVariantBadIndexError();
        return std::size_t(std::int64_t(idx[0]) - bounds[0].low);
    }
    std::size_t offset = 0, stride = 1;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        const VarArrayBound &b = bounds[d];
        if (idx[d] < b.low || idx[d] > b.high) throw EVariantBadIndexError();
        offset += std::size_t(std::int64_t(idx[d]) - b.low) * stride;
        stride *= std::size_t(std::int64_t(b.high) - b.low + 1);
    }
    return offset;
}

} // namespace

std::int32_t Variant::arrayDimCount() const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    return std::int32_t(a->bounds.size());
}

std::int32_t Variant::arrayLowBound(std::int32_t dim) const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    // Dimensions are numbered from 1. Zero or a number past the dimension count throws a bad-index
    // error.
    if (dim < 1 || std::size_t(dim) > a->bounds.size()) throw EVariantBadIndexError();
    return a->bounds[std::size_t(dim) - 1].low;
}

std::int32_t Variant::arrayHighBound(std::int32_t dim) const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    if (dim < 1 || std::size_t(dim) > a->bounds.size()) throw EVariantBadIndexError();
    return a->bounds[std::size_t(dim) - 1].high;
}

TVarType Variant::arrayElementType() const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    return a->elemType;
}

std::size_t Variant::arrayElementCount() const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    return a->count();
}

Variant Variant::arrayGet(std::span<const std::int32_t> indexes) const {
    ArrBody *a = deref().arr();
    if (!a) throw EVariantInvalidArgError();
    const std::size_t at = elementOffset(a->bounds, indexes);
    // Byte arrays give a Byte variant. Other arrays return a copy of the element.
    if (a->isBytes()) return fromByte(a->bytes[at]);
    return a->items[at];
}

void Variant::arrayPut(std::span<const std::int32_t> indexes, const Variant &value) {
    Variant &self = deref();
    ArrBody *current = self.arr();
    if (!current) throw EVariantInvalidArgError();
    // Validate and convert before detaching, so a failed store leaves the array untouched.
    putAt(self, current, elementOffset(current->bounds, indexes), value);
}

// A byte array stores integer kinds from 0 to 255, Boolean excepted, directly. Other values go
// through asType(varByte), which throws before arrForWrite runs. Typed arrays convert the value to
// their element type, while Variant arrays store it as it is.
void Variant::putAt(Variant &self, ArrBody *current, std::size_t at, const Variant &value) {
    const Variant &val = value.deref();
    if (current->isBytes()) {
        if (isStoredAsInt64(val.type_) && val.type_ != varBoolean && val.v_.i64 >= 0 && val.v_.i64 <= 255) {
            self.arrForWrite()->bytes[at] = std::uint8_t(val.v_.i64);
            return;
        }
        const Variant b = val.asType(varByte);
        self.arrForWrite()->bytes[at] = std::uint8_t(b.v_.i64);
        return;
    }
    Variant converted = current->elemType == varVariant ? val : val.asType(current->elemType);
    // Storing an array into one of its own elements must not create a cycle of bodies: the
    // stored value is a snapshot taken before this array changes.
    self.arrForWrite()->items[at] = std::move(converted);
}

bool Variant::tryVectorGet(std::int32_t i, Variant &out) const { return VariantAccess::vectorGet(deref(), i, out); }

bool Variant::tryVectorPut(std::int32_t i, const Variant &value) { return VariantAccess::vectorPut(deref(), i, value); }

// Gives a pointer for in-place writes, only into Variant arrays. Typed arrays return null after
// the index check, and callers then use arrayPut, which converts. The body is detached first, so
// the writes do not reach other holders of the old body.
Variant *Variant::arrayElementForWrite(std::span<const std::int32_t> indexes) {
    Variant &self = deref();
    ArrBody *current = self.arr();
    if (!current) throw EVariantInvalidArgError();
    const std::size_t at = elementOffset(current->bounds, indexes);
    if (current->elemType != varVariant) return nullptr;
    return &self.arrForWrite()->items[at];
}

// Changes only the last dimension's high bound and keeps the low bounds; a highBound of low - 1
// empties it. The last dimension varies slowest, so existing elements keep their offsets and new
// ones get the zero value. Bounds [0..1, 0..2] redimmed to 4 grow from 6 to 10 elements.
void Variant::arrayRedim(std::int32_t highBound) {
    Variant &self = deref();
    ArrBody *current = self.arr();
    if (!current) throw EVariantInvalidArgError();
    const VarArrayBound last = current->bounds.back();
    // Only low - 1 and above is accepted, so the count below is never negative.
    if (std::int64_t(highBound) < std::int64_t(last.low) - 1) throw EVariantInvalidArgError();
    std::uint64_t count = 1;
    for (std::size_t d = 0; d + 1 < current->bounds.size(); ++d)
        count *= std::uint64_t(std::int64_t(current->bounds[d].high) - current->bounds[d].low + 1);
    count *= std::uint64_t(std::int64_t(highBound) - last.low + 1);
    if (count > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw EVariantArrayCreateError(u"Error creating variant or safe array");
    CheckArraySize(count, current->isBytes() ? 1 : sizeof(Variant));
    ArrBody *a = self.arrForWrite();
    if (a->isBytes()) a->bytes.resize(count, 0);
    else a->items.resize(count, zeroOf(a->elemType));
    a->bounds.back().high = highBound;
    self.type_ = varArray | a->elemType;
}

// Gives a raw pointer for byte arrays and null for anything else. The mutable form below detaches
// the body before handing out the pointer.
const std::uint8_t *Variant::arrayBytes() const noexcept {
    ArrBody *a = deref().arr();
    return a && a->isBytes() ? a->bytes.data() : nullptr;
}

std::uint8_t *Variant::arrayBytesMutable() {
    Variant &self = deref();
    ArrBody *current = self.arr();
    if (!current || !current->isBytes()) return nullptr;
    return self.arrForWrite()->bytes.data();
}

// Reads a flat one-dimensional array of low and high pairs: [0, 9, 1, 3] makes a 10 by 3 array. An
// odd or zero count of numbers is an invalid dimension.
Variant varArrayCreateFromBounds(const Variant &boundsValue, TVarType elementType) {
    const Variant &b = boundsValue.deref();
    if (!b.isArray() || b.arrayDimCount() != 1) throw EVariantArrayCreateError(u"Invalid array dimension");
    const std::int32_t low = b.arrayLowBound(1), high = b.arrayHighBound(1);
    const std::int64_t n = std::int64_t(high) - low + 1;
    if (n < 2 || n % 2 != 0) throw EVariantArrayCreateError(u"Invalid array dimension");
    std::vector<VarArrayBound> bounds;
    for (std::int32_t i = low; i < high; i += 2)
        bounds.push_back({b.arrayGet({i}).toInteger(), b.arrayGet({i + 1}).toInteger()});
    return Variant::createArray(bounds, elementType);
}

// ---- operators ----------------------------------------------------------------------------------

namespace {

// One allocation for the result; rawString of Empty is ''.
Variant joinTexts(const UString &x, const UString &y) {
    // The length is checked before anything is allocated, so a text that is too long throws
    // without building the result.
    CheckTextLength(std::uint64_t(x.size()) + y.size());
    UString r;
    r.reserve(x.size() + y.size());
    r.append(x).append(y);
    return Variant(std::move(r));
}

// Classes the operators use to pick the result type. Empty and Boolean count as Int32, LongWord as
// Int64, and a UInt64 above INT64_MAX goes through Real.
enum class Kind { Int32, Int64, Real, Currency, Date, Text, Null, Invalid };

Kind kindOf(const Variant &v) {
    switch (v.type()) {
    case varEmpty: case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varBoolean:
        return Kind::Int32;
    case varLongWord: case varInt64: return Kind::Int64;
    case varUInt64: return v.rawInt64() < 0 ? Kind::Real : Kind::Int64;
    case varSingle: case varDouble: return Kind::Real;
    case varCurrency: return Kind::Currency;
    case varDate: return Kind::Date;
    case varUString: return Kind::Text;
    case varNull: return Kind::Null;
    default: return Kind::Invalid;
    }
}

// The scaled value of an integer or Currency operand.
std::int64_t currencyScaled(const Variant &v) {
    // Currency is used as stored. The integer kinds that reach here are scaled by 10000 with an
    // overflow check.
    if (v.type() == varCurrency) return v.rawInt64();
    std::int64_t s;
    if (__builtin_mul_overflow(rounded(v), std::int64_t(10000), &s)) throw EVariantOverflowError();
    return s;
}

// 0/0 and NaN/0 raise an invalid operation, and any other division by zero raises zero-divide,
// instead of giving NaN or infinity.
double realDivide(double x, double y) {
    if (y == 0) {
        if (x == 0 || std::isnan(x)) throw EInvalidOp();
        throw EZeroDivide();
    }
    return x / y;
}

// The rules apply in this order: Null propagates, text plus text (or Empty) joins, / always gives
// a Double, then Date, then Real or Text through Double, then Currency, and finally the integer
// kinds. So "2" + 3 gives Double 5, and Int32 + Int32 stays Int32 unless the result leaves the
// 32-bit range.
Variant arithmetic(VarOp op, const Variant &a, const Variant &b) {
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Invalid || kb == Kind::Invalid) throw EVariantInvalidOpError();
    if (ka == Kind::Null || kb == Kind::Null) return Variant::null();

    // Two texts (or a text and Empty) added: concatenation.
    if (op == VarOp::Add && (ka == Kind::Text || kb == Kind::Text) &&
        (ka == Kind::Text || a.isEmpty()) && (kb == Kind::Text || b.isEmpty()))
        return joinTexts(a.rawString(), b.rawString());

    if (op == VarOp::Slash) return Variant(realDivide(a.toDouble(), b.toDouble()));

    auto real = [op](double x, double y) {
        switch (op) {
        case VarOp::Add: return x + y;
        case VarOp::Sub: return x - y;
        default: return x * y;
        }
    };
    if (ka == Kind::Date || kb == Kind::Date) {
        const double r = real(a.toDouble(), b.toDouble());
        // Date times anything, and Date minus Date, give a plain Double. Date plus or minus a
        // number stays a Date: 36526 - 36525 gives 1.0, and 36526 + 0.5 is a Date at noon.
        if (op == VarOp::Mul || (op == VarOp::Sub && ka == Kind::Date && kb == Kind::Date)) return Variant(r);
        return Variant::fromDate(r);
    }
    if (ka == Kind::Real || kb == Kind::Real || ka == Kind::Text || kb == Kind::Text)
        return Variant(real(a.toDouble(), b.toDouble()));
    if (ka == Kind::Currency || kb == Kind::Currency) {
        const std::int64_t x = currencyScaled(a), y = currencyScaled(b);
        std::int64_t r;
        bool overflow = false;
        switch (op) {
        case VarOp::Add: overflow = __builtin_add_overflow(x, y, &r); break;
        case VarOp::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
        default: {
            // (x/10000)*(y/10000) scaled back by 10000, rounded half to even.
            const __int128 p = __int128(x) * y;
            __int128 q = p / 10000, rem = p % 10000;
            if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
            else if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
            overflow = q > INT64_MAX || q < INT64_MIN;
            r = std::int64_t(q);
        }
        }
        if (overflow) throw EVariantOverflowError();
        return Variant::fromCurrencyScaled(r);
    }
    // Integer kinds only.
    const std::int64_t x = rounded(a), y = rounded(b);
    // Both sides were rounded exactly, so the overflow checks here compare against the true Int64
    // result.
    std::int64_t r;
    bool overflow;
    switch (op) {
    case VarOp::Add: overflow = __builtin_add_overflow(x, y, &r); break;
    case VarOp::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
    default: overflow = __builtin_mul_overflow(x, y, &r); break;
    }
    if (overflow) throw EVariantOverflowError();
    // The result is Int32 only when both sides are Int32 kinds and it fits. LongWord or Int64 on
    // either side gives Int64.
    if (ka == Kind::Int32 && kb == Kind::Int32 && r >= INT32_MIN && r <= INT32_MAX) return Variant(std::int32_t(r));
    return Variant(r);
}

// Div, mod and the bit operators keep only the low 32 bits, as an Integer: 2^32 + 5 gives 5.
Variant low32(std::uint64_t bits) { return Variant(std::int32_t(std::uint32_t(bits))); }

} // namespace

// Handles the operators on dereferenced operands. Arithmetic goes to arithmetic(), Concat reads
// Null as empty text, Power goes through pow, and the integer operators first round both sides to
// Int64.
Variant variantBinaryOpSlow(VarOp op, const Variant &left, const Variant &right) {
    const Variant &a = left.deref();
    const Variant &b = right.deref();
    switch (op) {
    case VarOp::Add: case VarOp::Sub: case VarOp::Mul: case VarOp::Slash:
        return arithmetic(op, a, b);
    case VarOp::Concat: {
        const Variant *x = a.finalTarget(), *y = b.finalTarget();
        if (!x || !y) throw EVariantInvalidOpError();
        if (x->isString() && y->isString()) return joinTexts(x->rawString(), y->rawString());
        auto text = [](const Variant &v) { return v.isNull() ? UString() : v.toUString(); };
        return joinTexts(text(*x), text(*y));
    }
    case VarOp::Power: {
        const double x = a.toDouble(), y = b.toDouble();
        const double r = std::pow(x, y);
        // A NaN from inputs that are not NaN, such as a negative base to a fractional power, is an
        // invalid operation.
        if (std::isnan(r) && !std::isnan(x) && !std::isnan(y)) throw EInvalidOp();
        return Variant(r);
    }
    default: break;
    }
    // The rounded values are kept as unsigned, so the shifts and the wrapping negation in the div
    // case stay defined.
    const std::uint64_t x = std::uint64_t(rounded(a)), y = std::uint64_t(rounded(b));
    switch (op) {
    case VarOp::IntDiv:
    case VarOp::Mod: {
        if (y == 0) throw EDivByZero();
        const std::int64_t sx = std::int64_t(x), sy = std::int64_t(y);
        if (sy == -1) return low32(op == VarOp::IntDiv ? 0 - x : 0); // INT64_MIN / -1 wraps
        return low32(std::uint64_t(op == VarOp::IntDiv ? sx / sy : sx % sy));
    }
    case VarOp::And: return low32(x & y);
    case VarOp::Or: return low32(x | y);
    case VarOp::Xor: return low32(x ^ y);
    // The shift count is taken modulo 64, so a shift by 65 shifts by 1.
    case VarOp::Shl: return low32(x << (y & 63));
    case VarOp::Shr: return low32(x >> (y & 63));
    default: throw EVariantInvalidOpError();
    }
}

namespace {

// Kinds that compare exactly as 128-bit integers: the types stored in the 64-bit slot, Empty, and
// UInt64.
bool exactInteger(const Variant &v) { return isStoredAsInt64(v.type()) || v.type() == varEmpty || v.type() == varUInt64; }

__int128 exactValue(const Variant &v) {
    // UInt64 is read as unsigned, so values above INT64_MAX stay positive.
    if (v.type() == varUInt64) return __int128(std::uint64_t(v.rawInt64()));
    return v.type() == varEmpty ? 0 : v.rawInt64();
}

long double wideValue(const Variant &v) {
    switch (v.type()) {
    // Mixed comparisons use long double, with Currency divided by 10000, so Currency 1.5 equals
    // Double 1.5.
    case varCurrency: return (long double)v.rawInt64() / 10000.0L;
    case varSingle: case varDouble: case varDate: return v.toDouble();
    default:
        if (exactInteger(v)) return (long double)exactValue(v);
        return v.toDouble();
    }
}

// -1, 0, 1, or 2 for unordered (NaN).
int numericCompare(const Variant &a, const Variant &b) {
    if (exactInteger(a) && exactInteger(b)) {
        const __int128 x = exactValue(a), y = exactValue(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const long double x = wideValue(a), y = wideValue(b);
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    return 2;
}

// A text operand compared with a number takes the number's side: exact integer when it is one.
Variant textAsNumber(const Variant &text) {
    std::int64_t i;
    if (tryTextToInt64(text.rawString(), i)) return Variant(i);
    return Variant(text.toDouble());
}

// Null sorts before everything else and equals only Null. Two texts, with Empty counting as '',
// compare by UTF-16 units and are case-sensitive. Booleans compare as False before True against
// each other, text or Empty. Otherwise the sides compare as numbers, with text read as a number.
// So "10" < "9" as texts, but "10" > 9.
int compareValues(const Variant &a, const Variant &b) {
    const TVarType ta = a.type(), tb = b.type();
    const bool aNull = ta == varNull, bNull = tb == varNull;
    if (aNull || bNull) return aNull && bNull ? 0 : aNull ? -1 : 1;
    if (kindOf(a) == Kind::Invalid || kindOf(b) == Kind::Invalid) throw EVariantInvalidOpError();
    const bool aText = ta == varUString, bText = tb == varUString;
    if ((aText || ta == varEmpty) && (bText || tb == varEmpty)) {
        const int c = a.rawString().compare(b.rawString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ta == varBoolean || tb == varBoolean) {
        const bool otherIsText = aText || bText || ta == varEmpty || tb == varEmpty;
        if (otherIsText || (ta == varBoolean && tb == varBoolean)) {
            // Booleans among themselves: False before True.
            const int x = a.toBoolean() ? 1 : 0, y = b.toBoolean() ? 1 : 0;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
    if (aText) return numericCompare(textAsNumber(a), b);
    if (bText) return numericCompare(a, textAsNumber(b));
    return numericCompare(a, b);
}

} // namespace

bool variantCompareSlow(VarCmp op, const Variant &left, const Variant &right) {
    // For NaN, c is 2, so only NotEqual holds: NaN is neither equal to, less than nor greater than
    // anything.
    const int c = compareValues(left.deref(), right.deref());
    switch (op) {
    case VarCmp::Equal: return c == 0;
    case VarCmp::NotEqual: return c != 0;
    case VarCmp::Less: return c == -1;
    case VarCmp::LessEqual: return c == -1 || c == 0;
    case VarCmp::Greater: return c == 1;
    case VarCmp::GreaterEqual: return c == 1 || c == 0;
    }
    return false;
}

Variant variantNeg(const Variant &operand) {
    const Variant &a = operand.deref();
    switch (a.type()) {
    case varNull: return Variant::null();
    case varEmpty: return Variant(std::int32_t(0));
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varBoolean: {
        // These kinds are negated in 64 bits. The result stays Integer while it fits, so negating
        // INT32_MIN gives Int64 2147483648.
        const std::int64_t r = -a.rawInt64();
        if (r >= INT32_MIN && r <= INT32_MAX) return Variant(std::int32_t(r));
        return Variant(r);
    }
    // Negating a LongWord always gives Int64, since values up to 4294967295 may be negated.
    case varLongWord: return Variant(-a.rawInt64());
    case varInt64:
    case varUInt64: {
        // A UInt64 above INT64_MAX has no negative Int64 counterpart, so it is negated as a
        // Double.
        if (a.type() == varUInt64 && a.rawInt64() < 0) return Variant(-double(std::uint64_t(a.rawInt64())));
        if (a.rawInt64() == INT64_MIN) throw EVariantOverflowError();
        return Variant(-a.rawInt64());
    }
    case varSingle: case varDouble: case varUString: return Variant(-a.toDouble());
    case varDate: return Variant::fromDate(-a.rawDouble());
    case varCurrency:
        if (a.rawInt64() == INT64_MIN) throw EVariantOverflowError();
        return Variant::fromCurrencyScaled(-a.rawInt64());
    default: throw EVariantInvalidOpError();
    }
}

// Gives a Boolean that is true when the operand rounds to 0. So not 0.4 is True, not 3 is False,
// and Empty gives True.
Variant variantNot(const Variant &operand) { return Variant(rounded(operand.deref()) == 0); }

} // namespace tarn
