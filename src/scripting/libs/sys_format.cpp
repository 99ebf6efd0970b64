/*
 * Implements the Format and FormatFloat routines for scripts. Each number first becomes a Decimal,
 * a digit string plus decimal-point position read from snprintf's %e output. It is then rounded
 * with roundDigits and laid out in fixed, general, scientific or currency form, using the
 * separators of the FormatSettings. FormatText walks "%[index:][-][width][.precision]type"
 * directives and takes FormatArgument values converted from a one-dimensional variant array.
 * FormatFloatText splits a picture format into positive, negative and zero sections, tokenises the
 * chosen one and fills its placeholders. Bad directives and missing arguments raise EConvertError;
 * unsupported argument types raise a plain Exception.
 */
#include "scripting/libs/sys_format.h"

#include "scripting/libs/sys_errors.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarn::syslib {

namespace {

// value = 0.d1d2d3... x 10^point; digits has no leading or trailing zeros, empty for zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};

// A Double holds 15 significant decimal digits faithfully; more would show binary noise
// ("0.1" as 0.1000000000000000055).
constexpr int kDoubleDigits = 15;

// For 1234.5 with 15 digits, snprintf gives "1.23450000000000e+03". That becomes digits "12345"
// with point 4, meaning 0.12345 x 10^4.
Decimal toDecimal(double v, int significant) {
    Decimal d;
    d.negative = std::signbit(v);
    // Zero returns empty digits but keeps the sign bit of -0.0. Callers print a minus only when
    // digits are not empty.
    if (v == 0) return d;
    if (significant < 1) significant = 1;
    if (significant > kDoubleDigits) significant = kDoubleDigits;
    char buf[64];
    // snprintf does the rounding to `significant` digits. Only the magnitude is printed, because
    // the sign is already held in negative.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
    const std::string s(buf);
    const std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits.push_back(s[i]);
    // %e puts the point after the first digit, whereas Decimal puts it before, hence the +1.
    d.point = std::stoi(s.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Keeps `keep` digits, rounding half away from zero.
void roundDigits(Decimal &d, int keep) {
    // keep counts digits from the start of the string. Rounding works on the 15-digit decimal
    // text, so 2.675 with two decimals (keep 3) becomes 2.68, even though its binary value lies
    // below 2.675.
    if (keep >= int(d.digits.size())) return;
    // A negative keep means the value is under half of the last kept place, for example 0.0006
    // with two decimals, so it rounds to zero. With keep 0, 0.006 still rounds up to 0.01.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[std::size_t(keep)] >= '5';
    d.digits.resize(std::size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[std::size_t(i)] == '9') d.digits[std::size_t(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[std::size_t(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Positions outside the stored digits read as '0'. This is how integer zeros such as those in
// 1200, and fraction padding, get printed.
char digitAt(const Decimal &d, int i) { return i >= 0 && i < int(d.digits.size()) ? d.digits[std::size_t(i)] : '0'; }

// Integer digits of d (at least minDigits, zero-padded), grouped by thousands when asked.
std::u16string intDigits(const Decimal &d, int minDigits) {
    std::u16string out;
    // A value below 1 has point <= 0, so it yields no digits before the padding; 0.5 with
    // minDigits 1 gives "0".
    for (int i = 0; i < d.point; ++i) out.push_back(char16_t(digitAt(d, i)));
    if (int(out.size()) < minDigits) out.insert(0, std::size_t(minDigits) - out.size(), u'0');
    return out;
}

std::u16string groupThousands(const std::u16string &digits, char16_t sep) {
    std::u16string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out.push_back(digits[i]);
        const std::size_t left = digits.size() - 1 - i;
        // left counts the digits still to the right, so "1234567" becomes "1,234,567" when sep is
        // ','.
        if (left > 0 && left % 3 == 0) out.push_back(sep);
    }
    return out;
}

UString specialText(double v) {
    if (std::isnan(v)) return u"NAN";
    return v < 0 ? u"-INF" : u"INF";
}

UString exponentText(int exponent, int minDigits, bool plusSign) {
    UString out;
    if (exponent < 0) out.push_back(u'-');
    else if (plusSign) out.push_back(u'+');
    UString num = fromLatin1(std::to_string(exponent < 0 ? -exponent : exponent));
    if (int(num.size()) < minDigits) num.insert(0, std::size_t(minDigits) - num.size(), u'0');
    return out + num;
}

// "-d.dddE+ddd" with `precision` significant digits.
UString scientificText(double value, int precision, int expDigits, const FormatSettings &fs) {
    if (!std::isfinite(value)) return specialText(value);
    if (precision < 1) precision = 1;
    // toDecimal caps the digits at 15, so any requested digits from 16 to 18 print as '0' through
    // digitAt. With precision 18, 1/3 gives "3.33333333333333000E-001".
    if (precision > 18) precision = 18;
    Decimal d = toDecimal(value, precision);
    UString out;
    if (d.negative && !d.digits.empty()) out.push_back(u'-');
    out.push_back(char16_t(digitAt(d, 0)));
    if (precision > 1) out.push_back(fs.DecimalSeparator);
    for (int i = 1; i < precision; ++i) out.push_back(char16_t(digitAt(d, i)));
    out.push_back(u'E');
    // Zero has no digits and prints exponent 0, for example "0.00000000000000E+000".
    return out + exponentText(d.digits.empty() ? 0 : d.point - 1, expDigits, true);
}

// Shortest of fixed and scientific with `precision` significant digits.
UString generalText(double value, int precision, int expDigits, const FormatSettings &fs) {
    if (!std::isfinite(value)) return specialText(value);
    Decimal d = toDecimal(value, precision < 1 ? kDoubleDigits : precision);
    if (d.digits.empty()) return u"0";
    if (precision < 1 || precision > kDoubleDigits) precision = kDoubleDigits;
    UString out;
    if (d.negative) out.push_back(u'-');
    const int exponent = d.point - 1;
    // Scientific form is chosen for large exponents or those below -5. With precision 15 and three
    // exponent digits, 1e15 prints "1E015", 0.00001234 stays "0.00001234", and 0.000001234 gives
    // "1.234E-006".
    if (exponent >= precision || exponent < -5) {
        out.push_back(char16_t(d.digits[0]));
        if (d.digits.size() > 1) {
            out.push_back(fs.DecimalSeparator);
            for (std::size_t i = 1; i < d.digits.size(); ++i) out.push_back(char16_t(d.digits[i]));
        }
        out.push_back(u'E');
        return out + exponentText(exponent, expDigits, false);
    }
    // For 0.00123 the point is -2, giving "0." followed by two zeros and then "123".
    if (d.point <= 0) {
        out += u"0";
        out.push_back(fs.DecimalSeparator);
        out.append(std::size_t(-d.point), u'0');
        for (char c : d.digits) out.push_back(char16_t(c));
        return out;
    }
    // Integer places past the stored digits print as zeros: digits "12" with point 4 give "1200".
    out += intDigits(d, 1);
    if (int(d.digits.size()) > d.point) {
        out.push_back(fs.DecimalSeparator);
        for (std::size_t i = std::size_t(d.point); i < d.digits.size(); ++i) out.push_back(char16_t(d.digits[i]));
    }
    return out;
}

// ---- Format -------------------------------------------------------------------------------

[[noreturn]] void invalidFormat(UStringView format) {
    // The message quotes the whole format, not just the failing directive.
    raiseConvertError(u"Format '%s' invalid or incompatible with argument", format);
}

UString currencyText(double value, int decimals, const FormatSettings &fs) {
    if (!std::isfinite(value)) return specialText(value);
    const bool negative = value < 0;
    UString num = FloatToFixedText(std::fabs(value), decimals, true, fs);
    const UString &cur = fs.CurrencyString;
    // The check looks only for digits, '.' and ','. A negative amount that prints as all of these,
    // such as -0.001 with 2 decimals, uses the positive layout and shows no sign.
    if (!negative || num.find_first_not_of(u"0.,") == UString::npos) {
        switch (fs.CurrencyFormat) {
        case 1: return num + cur;
        case 2: return cur + u" " + num;
        case 3: return num + u" " + cur;
        default: return cur + num;
        }
    }
    // Code 1 and any value not listed fall to the default, which is the minus, then the currency,
    // then the number.
    switch (fs.NegCurrFormat) {
    case 0: return u"(" + cur + num + u")";
    case 2: return cur + u"-" + num;
    case 3: return cur + num + u"-";
    case 4: return u"(" + num + cur + u")";
    case 5: return u"-" + num + cur;
    case 6: return num + u"-" + cur;
    case 7: return num + cur + u"-";
    case 8: return u"-" + num + u" " + cur;
    case 9: return u"-" + cur + u" " + num;
    case 10: return num + u" " + cur + u"-";
    case 11: return cur + u" " + num + u"-";
    case 12: return cur + u" -" + num;
    case 13: return num + u"- " + cur;
    case 14: return u"(" + cur + u" " + num + u")";
    case 15: return u"(" + num + u" " + cur + u")";
    default: return u"-" + cur + num;
    }
}

UString unsignedDigits(std::uint64_t v, unsigned base) {
    static const char16_t chars[] = u"0123456789ABCDEF";
    UString out;
    // The do-while makes zero print as "0"; each new digit is inserted in front.
    do {
        out.insert(out.begin(), chars[v % base]);
        v /= base;
    } while (v);
    return out;
}

FormatArgument argumentFromVariant(const Variant &element) {
    const Variant &v = element.deref();
    FormatArgument a;
    switch (v.type()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        a.integer = v.toInt64();
        break;
    case varLongWord:
        // The value is stored as its signed 32-bit pattern, so 4294967295 is kept as -1.
        a.integer = std::int32_t(std::uint32_t(v.toInt64())); // the 32-bit pattern
        break;
    case varSingle: case varDouble: case varCurrency: case varDate:
        a.kind = FormatArgument::Kind::Float;
        a.real = v.toDouble();
        break;
    case varOleStr: case varString: case varUString:
        a.kind = FormatArgument::Kind::String;
        a.text = v.toUString();
        break;
    case varBoolean:
        a.kind = FormatArgument::Kind::Boolean;
        a.boolean = v.rawBoolean();
        break;
    case varInt64:
        a.kind = FormatArgument::Kind::Int64;
        a.integer = v.toInt64();
        break;
    default:
        // Any other variant type raises a plain Exception, not EConvertError.
        throw Exception(u"Illegal argument to Format function");
    }
    return a;
}

} // namespace

// For 1234.565 with 2 decimals and grouping, using ',' and '.' as separators, the 15-digit text
// "1234565" rounds to "123457" at keep 6. The result is "1,234.57".
UString FloatToFixedText(double value, int decimals, bool thousands, const FormatSettings &fs) {
    if (!std::isfinite(value)) return specialText(value);
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    // Beyond 18 integer digits fixed notation would only print noise.
    if (std::fabs(value) >= 1e18) return generalText(value, kDoubleDigits, 0, fs);
    Decimal d = toDecimal(value, kDoubleDigits);
    roundDigits(d, d.point + decimals);
    UString out;
    // A negative value that rounds to zero prints without a minus: -0.004 with 2 decimals gives
    // "0.00".
    if (d.negative && !d.digits.empty()) out.push_back(u'-');
    const std::u16string ints = intDigits(d, 1);
    out += thousands ? groupThousands(ints, fs.ThousandSeparator) : ints;
    if (decimals > 0) {
        out.push_back(fs.DecimalSeparator);
        for (int i = 0; i < decimals; ++i) out.push_back(char16_t(digitAt(d, d.point + i)));
    }
    return out;
}

UString FormatText(UStringView format, const std::vector<FormatArgument> &args, const FormatSettings &fs) {
    UString out;
    std::size_t argIndex = 0;
    std::size_t i = 0;
    const std::size_t n = format.size();
    auto nextArg = [&]() -> const FormatArgument & {
        // Running out of arguments raises the error with the whole format quoted.
        if (argIndex >= args.size()) raiseConvertError(u"No argument for format '%s'", format);
        return args[argIndex++];
    };
    // A number, or "*" taking an integer argument; -1 when absent.
    auto readNumber = [&]() -> std::int64_t {
        // A "*" must be matched by an Integer-kind argument; an Int64 argument is rejected.
        if (i < n && format[i] == u'*') {
            ++i;
            const FormatArgument &a = nextArg();
            if (a.kind != FormatArgument::Kind::Integer) invalidFormat(format);
            return a.integer;
        }
        if (i >= n || format[i] < u'0' || format[i] > u'9') return -1;
        std::int64_t v = 0;
        while (i < n && format[i] >= u'0' && format[i] <= u'9') {
            v = v * 10 + (format[i++] - u'0');
            if (v > 1000000) invalidFormat(format); // no sane width or index is this large
        }
        return v;
    };
    while (i < n) {
        const char16_t c = format[i++];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        if (i < n && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        std::int64_t number = readNumber();
        // An index moves the argument cursor, and later directives without an index continue after
        // it. Format('%1:s %s', ['a','b','c']) gives "b c".
        if (i < n && format[i] == u':') {
            ++i;
            if (number < 0) number = 0;
            argIndex = std::size_t(number);
            number = readNumber();
        }
        bool left = false;
        // "-" is accepted only before any width digits. In "%-5d", readNumber first returns -1,
        // then reads 5 after the minus.
        if (number < 0 && i < n && format[i] == u'-') {
            left = true;
            ++i;
            number = readNumber();
        }
        const std::int64_t width = number;
        std::int64_t precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            precision = readNumber();
            // "%.d" means precision 0.
            if (precision < 0) precision = 0;
        }
        // A format that ends after "%" or its modifiers has no type letter and is invalid.
        if (i >= n) invalidFormat(format);
        const char16_t type = char16_t(format[i] >= u'a' && format[i] <= u'z' ? format[i] - 32 : format[i]);
        ++i;
        // The value is taken after any "*" arguments, so "%*d" consumes the width first and then
        // the number.
        const FormatArgument &a = nextArg();
        const bool isInt = a.kind == FormatArgument::Kind::Integer || a.kind == FormatArgument::Kind::Int64;
        const bool isFloat = a.kind == FormatArgument::Kind::Float;
        UString text;
        switch (type) {
        case u'D': {
            if (!isInt) invalidFormat(format);
            const bool neg = a.integer < 0;
            // Negating through uint64 avoids signed overflow for the most negative Int64.
            text = unsignedDigits(neg ? 0 - std::uint64_t(a.integer) : std::uint64_t(a.integer), 10);
            // Zero padding stops at 1024 digits, and the minus goes in front of the padding:
            // Format('%.4d', [-7]) gives "-0007".
            if (precision > std::int64_t(text.size()))
                text.insert(0, std::size_t(std::min<std::int64_t>(precision, 1024)) - text.size(), u'0');
            if (neg) text.insert(text.begin(), u'-');
            break;
        }
        case u'U': case u'X': {
            if (!isInt) invalidFormat(format);
            // An Integer-kind value prints as its unsigned 32-bit pattern, so -1 gives "FFFFFFFF"
            // with %x and "4294967295" with %u. Int64 values use the full 64-bit pattern.
            const std::uint64_t bits = a.kind == FormatArgument::Kind::Integer
                                           ? std::uint64_t(std::uint32_t(std::int32_t(a.integer)))
                                           : std::uint64_t(a.integer);
            text = unsignedDigits(bits, type == u'X' ? 16 : 10);
            if (precision > std::int64_t(text.size()))
                text.insert(0, std::size_t(std::min<std::int64_t>(precision, 1024)) - text.size(), u'0');
            break;
        }
        case u'E':
            if (!isFloat) invalidFormat(format);
            // The exponent always carries a sign and at least three digits: 1234.5 gives
            // "1.23450000000000E+003".
            text = scientificText(a.real, precision < 0 ? 15 : int(precision), 3, fs);
            break;
        case u'F':
            if (!isFloat) invalidFormat(format);
            text = FloatToFixedText(a.real, precision < 0 ? 2 : int(precision), false, fs);
            break;
        case u'G':
            if (!isFloat) invalidFormat(format);
            text = generalText(a.real, precision < 0 ? 15 : int(precision), 3, fs);
            break;
        case u'N':
            if (!isFloat) invalidFormat(format);
            text = FloatToFixedText(a.real, precision < 0 ? 2 : int(precision), true, fs);
            break;
        case u'M':
            if (!isFloat) invalidFormat(format);
            text = currencyText(a.real, precision < 0 ? fs.CurrencyDecimals : int(precision), fs);
            break;
        case u'S':
            if (a.kind != FormatArgument::Kind::String) invalidFormat(format);
            text = a.text;
            // Precision truncates strings: "%.3s" applied to 'abcdef' gives "abc".
            if (precision >= 0 && precision < std::int64_t(text.size())) text.resize(std::size_t(precision));
            break;
        default: // "%p" needs a pointer, which no script value is; anything else is no directive
            invalidFormat(format);
        }
        // Width is capped at 2^20 characters. An absent width is -1, so no padding is added.
        const std::int64_t w = std::min<std::int64_t>(width, 1 << 20);
        if (w > std::int64_t(text.size())) {
            const UString pad(std::size_t(w) - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

Variant Format(const Variant &format, const Variant &args) {
    const UString fmt = format.toUString();
    const Variant &a = args.deref();
    // The whole argument is checked first, then each element is converted, so an unsupported
    // element fails even if no directive uses it.
    if (!a.isArray() || a.arrayDimCount() != 1)
        throw Exception(u"Format function expects second argument as a variant vector");
    std::vector<FormatArgument> converted;
    const std::int32_t low = a.arrayLowBound(1), high = a.arrayHighBound(1);
    for (std::int64_t k = low; k <= high; ++k) converted.push_back(argumentFromVariant(a.arrayGet({std::int32_t(k)})));
    return Variant(FormatText(fmt, converted, CurrentFormatSettings()));
}

// ---- FormatFloat ------------------------------------------------------------------------------

namespace {

// text is used only by literals, zero only by digit placeholders, and plusSign, expDigits and
// expChar only by exponents.
struct Token {
    enum Kind { Literal, IntDigit, FracDigit, Point, Exponent };
    Kind kind = Literal;
    UString text;          // Literal
    bool zero = false;     // digit placeholder "0" (else "#")
    bool plusSign = false; // Exponent: "E+"
    int expDigits = 0;
    char16_t expChar = u'E';
};

Token makeToken(Token::Kind kind, UString text = UString()) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
}

// For "#,##0.0#": intCount is 4, firstIntZero 3, fracCount 2, lastFracZero 0, and thousands is
// true.
struct Section {
    std::vector<Token> tokens;
    int intCount = 0, fracCount = 0;
    int firstIntZero = -1; // index among integer placeholders
    int lastFracZero = -1; // index among fraction placeholders
    bool thousands = false;
    bool exponent = false;
};

std::vector<UString> splitSections(UStringView format) {
    // Quote characters stay in the section text for parseSection. Empty sections are kept, so the
    // positions stay positional: "0;;x" keeps its empty second section.
    std::vector<UString> out(1);
    char16_t quote = 0;
    for (char16_t c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out.emplace_back();
            continue;
        }
        out.back().push_back(c);
    }
    return out;
}

Section parseSection(const UString &s) {
    Section sec;
    bool afterPoint = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'"' || c == u'\'') {
            // A missing closing quote runs the literal to the end of the section. The quote
            // characters themselves are not printed.
            const std::size_t end = s.find(c, i + 1);
            const std::size_t stop = end == UString::npos ? s.size() : end;
            sec.tokens.push_back(makeToken(Token::Literal, s.substr(i + 1, stop - i - 1)));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            Token t = makeToken(afterPoint ? Token::FracDigit : Token::IntDigit);
            t.zero = c == u'0';
            if (afterPoint) {
                if (t.zero) sec.lastFracZero = sec.fracCount;
                ++sec.fracCount;
            } else {
                if (t.zero && sec.firstIntZero < 0) sec.firstIntZero = sec.intCount;
                ++sec.intCount;
            }
            sec.tokens.push_back(t);
        } else if (c == u'.' && !afterPoint && !sec.exponent) {
            afterPoint = true;
            sec.tokens.push_back(makeToken(Token::Point));
        } else if (c == u',') {
            // A "," before the point only turns on grouping and prints nothing itself; a "," after
            // the point is dropped.
            if (!afterPoint) sec.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-') && !sec.exponent) {
            Token t = makeToken(Token::Exponent);
            t.expChar = c;
            t.plusSign = s[i + 1] == u'+';
            i += 2;
            while (i < s.size() && s[i] == u'0') {
                ++t.expDigits;
                ++i;
            }
            // Steps back over the character that ended the zeros, because the for loop advances
            // again.
            --i;
            if (t.expDigits > 4) t.expDigits = 4;
            sec.exponent = true;
            sec.tokens.push_back(t);
        } else {
            sec.tokens.push_back(makeToken(Token::Literal, UString(1, c)));
        }
    }
    return sec;
}

// The rounded digits the section prints for value; digits empty when it prints as zero.
Decimal roundedFor(const Section &sec, double value, int &exponent) {
    exponent = 0;
    // The significant digits equal the integer places plus the fraction places, and the point is
    // fixed at the integer places. For "0.00E+00" with 12345, the digits "123" with point 5 become
    // point 1 and exponent 4, giving 1.23E+04.
    if (sec.exponent) {
        const int intPlaces = std::max(sec.intCount, 1);
        Decimal d = toDecimal(value, std::min(intPlaces + sec.fracCount, kDoubleDigits));
        if (!d.digits.empty()) {
            exponent = d.point - intPlaces;
            d.point = intPlaces;
        }
        return d;
    }
    // Without an exponent, the value is rounded to as many decimals as there are fraction
    // placeholders.
    Decimal d = toDecimal(value, kDoubleDigits);
    roundDigits(d, d.point + sec.fracCount);
    return d;
}

UString applySection(const Section &sec, double value, bool withSign, const FormatSettings &fs) {
    int exponent = 0;
    const Decimal d = roundedFor(sec, value, exponent);
    // Integer digits from the first "0" placeholder onward must show. "#,##0" gives minInt 1, so
    // 0.4 prints "0".
    const int minInt = sec.firstIntZero < 0 ? 0 : sec.intCount - sec.firstIntZero;
    std::u16string ints = sec.exponent ? intDigits(d, std::max(sec.intCount, 1)) : intDigits(d, minInt);
    // An exponent section with only "#" integer placeholders shows no integer digits when they are
    // all zero.
    if (sec.exponent && sec.firstIntZero < 0 && !ints.empty() && ints.find_first_not_of(u'0') == std::u16string::npos)
        ints.clear();
    // Fraction digits: all placeholders, then optional trailing zeros dropped.
    std::u16string frac;
    for (int k = 0; k < sec.fracCount; ++k) frac.push_back(char16_t(digitAt(d, d.point + k)));
    while (int(frac.size()) > sec.lastFracZero + 1 && !frac.empty() && frac.back() == u'0') frac.pop_back();

    UString out;
    // The minus appears only when the rounded value is not zero.
    if (withSign && !d.digits.empty()) out.push_back(u'-');
    const int L = int(ints.size());
    int intSeen = 0, fracSeen = 0;
    bool intsDone = false;
    auto emitInts = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            out.push_back(ints[std::size_t(j)]);
            const int left = L - 1 - j;
            if (sec.thousands && left > 0 && left % 3 == 0) out.push_back(fs.ThousandSeparator);
        }
    };
    auto flushInts = [&]() {
        // A format without integer placeholders still shows the integer digits.
        if (!intsDone && sec.intCount == 0) emitInts(0, L);
        intsDone = true;
    };
    for (const Token &t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::IntDigit: {
            // Surplus digits all print at the first placeholder. For 12345 with "00", the first
            // emits "1234" and the second "5". A "#" with no digit left prints nothing: 5 with
            // "###" prints only at the third placeholder. Separators are placed by position within
            // the digits, not by the placeholders.
            const int extra = L - sec.intCount; // digits beyond the placeholders go to the first
            if (intSeen == 0) emitInts(0, std::max(extra + 1, 0));
            else if (extra + intSeen >= 0) emitInts(extra + intSeen, extra + intSeen + 1);
            ++intSeen;
            if (intSeen == sec.intCount) intsDone = true;
            break;
        }
        case Token::Point:
            // Integer digits print here when there are no integer placeholders, so 12.5 with ".00"
            // gives "12.50".
            flushInts();
            // The separator is printed only if fraction digits remain: 3 with "0.##" gives "3".
            if (!frac.empty()) out.push_back(fs.DecimalSeparator);
            break;
        case Token::FracDigit:
            flushInts();
            if (fracSeen < int(frac.size())) out.push_back(frac[std::size_t(fracSeen)]);
            ++fracSeen;
            break;
        case Token::Exponent:
            flushInts();
            out.push_back(t.expChar);
            out += exponentText(exponent, t.expDigits, t.plusSign);
            break;
        }
    }
    // This covers formats with no placeholders at all: 12 with "abc" gives "abc12".
    flushInts();
    return out;
}

} // namespace

UString FormatFloatText(UStringView format, double value, const FormatSettings &fs) {
    if (!std::isfinite(value)) return specialText(value);
    // An empty format, or a magnitude of 1e18 or more, uses 15-digit general form and ignores the
    // sections.
    if (format.empty() || std::fabs(value) >= 1e18) return generalText(value, kDoubleDigits, 0, fs);
    const std::vector<UString> texts = splitSections(format);
    std::vector<Section> sections;
    for (const UString &t : texts) sections.push_back(parseSection(t));
    // A section that is present but empty counts as absent, so with "0;" a negative value uses the
    // first section with a minus.
    auto present = [&](std::size_t k) { return k < texts.size() && !texts[k].empty(); };

    std::size_t chosen = 0;
    bool withSign = value < 0;
    // The negative section receives -value, the magnitude, and prints no minus of its own.
    if (value < 0 && present(1)) {
        chosen = 1;
        withSign = false; // the negative section brings its own marks
    }
    int exponent = 0;
    // The zero section is used whenever the chosen section would round to zero. With
    // "0.00;(0.00);'zero'", 0.001 gives "zero".
    if (present(2) && roundedFor(sections[chosen], value, exponent).digits.empty())
        return applySection(sections[2], 0.0, false, fs);
    return applySection(sections[chosen], chosen == 1 ? -value : value, withSign, fs);
}

Variant FormatFloat(const Variant &format, const Variant &value) {
    // The script value is read as a host double before the text is built.
    return Variant(FormatFloatText(format.toUString(), value.toHostFloat(), CurrentFormatSettings()));
}

} // namespace tarn::syslib
