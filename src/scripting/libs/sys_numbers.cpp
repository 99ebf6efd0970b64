/*
 * Numeric and conversion routines of the system library over Variants. StrToInt, StrToIntDef and
 * StrToFloat parse through TextToInt32 and TextToFloat, using the current decimal separator. Real
 * functions pass their results through checked, or their arguments through finiteArg, so a NaN or
 * infinity becomes an exception. Whole results go through wholeNumber to pick Integer or Int64,
 * and Random and RandSeed share one lazily seeded generator.
 */
#include "scripting/libs/sys_numbers.h"

#include "scripting/libs/format_settings.h"
#include "scripting/libs/sys_errors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace tarn::syslib {

namespace {

// Accepts either case; -1 marks any other character, which callers treat as invalid text.
int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Integer when the value fits 32 bits, else Int64, so no result is cut to its low bits.
Variant wholeNumber(std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return Variant(std::int32_t(v));
    return Variant(v);
}

// A real that became NaN or infinite from a finite argument is a failure, as it is for the
// runtime with its floating-point exceptions unmasked.
double checked(double result, double x) {
    // Example: sqrt(-1) is NaN from a finite argument, so EInvalidOp; exp(1000) is infinite from
    // finite 1000, so EOverflow. A NaN or infinite argument passes through unchanged.
    if (std::isnan(result) && !std::isnan(x)) throw EInvalidOp();
    if (std::isinf(result) && std::isfinite(x)) throw EOverflow();
    return result;
}

double finiteArg(const Variant &x) {
    const double d = x.toHostFloat();
    if (!std::isfinite(d)) throw EInvalidOp();
    return d;
}

std::mt19937_64 &generator() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
}

} // namespace

// Skips leading spaces only, then an optional sign, then "$" or "0x" for hex, else decimal; an
// empty digit part fails. Example: "-$10" gives -16, "2147483648" fails, "-2147483648" gives the
// Int32 minimum.
bool TextToInt32(UStringView text, std::int32_t &out) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hex ? hexDigit(text[i]) : (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1);
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + unsigned(d);
        // Hex is a 32-bit pattern ("$FFFFFFFF" is -1); decimal must fit the signed range.
        if (value > (hex ? 0xFFFFFFFFull : 0x80000000ull)) return false;
    }
    if (hex) {
        const std::uint32_t bits = std::uint32_t(value);
        // A negated hex pattern wraps within 32 bits: "-$1" gives 0xFFFFFFFF, that is -1.
        out = std::int32_t(negative ? 0u - bits : bits);
        return true;
    }
    if (!negative && value > 0x7FFFFFFFull) return false;
    // Negating in 64 bits keeps 2147483648 from overflowing before it narrows to -2147483648.
    out = negative ? std::int32_t(-std::int64_t(value)) : std::int32_t(value);
    return true;
}

// Trims control characters and spaces at both ends and rebuilds the number as ASCII with '.' as
// the point, then parses it with from_chars. At least one mantissa digit is required, and an
// exponent must have digits.
bool TextToFloat(UStringView text, char16_t decimalSeparator, double &out) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    const UStringView s = text.substr(b, e - b);
    std::string ascii;
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        if (s[i] == u'-') ascii.push_back('-');
        ++i;
    }
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') { ascii.push_back(char(s[i++])); ++digits; }
    if (i < s.size() && s[i] == decimalSeparator) {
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
    double value = 0;
    const char *first = ascii.data();
    // from_chars does not take a leading '+' and reads "-.5" only with the sign handled apart.
    const bool negative = ascii[0] == '-';
    if (negative) ++first;
    const auto res = std::from_chars(first, ascii.data() + ascii.size(), value);
    // Out of range with a negative exponent is an underflow and gives 0; any other out-of-range
    // value fails. Example: "1e-400" gives 0, "1e400" fails.
    if (res.ec == std::errc::result_out_of_range) {
        if (ascii.find("e-") == std::string::npos) return false; // beyond the range of a Double
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

Variant IntToStr(const Variant &value) {
    return Variant(fromLatin1(std::to_string(value.toHostInt64())));
}

// Digits are produced lowest nibble first and prepended, so zero still gives "0". The result is
// then left-padded with zeros to the requested width, capped at 1024. Example: IntToHex(255, 4)
// gives "00FF", and IntToHex(-1, 2) gives "FFFFFFFF".
Variant IntToHex(const Variant &value, const Variant &digits) {
    // The low 32 bits: integer literals arrive as Int64 and $FFFFFFFF must not overflow.
    const std::uint32_t bits = std::uint32_t(std::uint64_t(value.toHostInt64()));
    static const char16_t hexChars[] = u"0123456789ABCDEF";
    UString out;
    for (std::uint32_t v = bits;; v >>= 4) {
        out.insert(out.begin(), hexChars[v & 15]);
        if (v < 16) break;
    }
    // A wild digit count must not turn into a huge allocation.
    const std::int64_t width = std::min<std::int64_t>(digits.toHostInteger(), 1024);
    if (width > std::int64_t(out.size())) out.insert(0, std::size_t(width) - out.size(), u'0');
    return Variant(std::move(out));
}

Variant StrToInt(const Variant &s) {
    const UString text = s.toUString();
    std::int32_t v;
    if (!TextToInt32(text, v)) raiseConvertError(u"'%s' is not a valid integer value", text);
    return Variant(v);
}

Variant StrToIntDef(const Variant &s, const Variant &def) {
    std::int32_t v;
    if (TextToInt32(s.toUString(), v)) return Variant(v);
    return Variant(def.toHostInteger());
}

Variant FloatToStr(const Variant &value) {
    UString text = formatFloatGeneral(value.toHostFloat(), 15);
    const char16_t sep = CurrentFormatSettings().DecimalSeparator;
    if (sep != u'.')
        for (char16_t &c : text)
            if (c == u'.') c = sep;
    return Variant(std::move(text));
}

Variant StrToFloat(const Variant &s) {
    const UString text = s.toUString();
    double v;
    if (!TextToFloat(text, CurrentFormatSettings().DecimalSeparator, v))
        raiseConvertError(u"'%s' is not a valid floating point value", text);
    return Variant(v);
}

Variant VarToStr(const Variant &v) { return Variant(v.toUString()); }

Variant Round(const Variant &x) { return wholeNumber(roundHalfEven(finiteArg(x))); }

Variant Trunc(const Variant &x) {
    const double t = std::trunc(finiteArg(x));
    // The Int64 range is [-2^63, 2^63), so 2^63 itself is excluded. Example: 1e19 raises
    // EInvalidOp.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) throw EInvalidOp();
    return wholeNumber(std::int64_t(t));
}

Variant Sin(const Variant &x) { const double d = x.toHostFloat(); return Variant(checked(std::sin(d), d)); }
Variant Cos(const Variant &x) { const double d = x.toHostFloat(); return Variant(checked(std::cos(d), d)); }
// ArcTan and Abs skip checked, since neither can turn a finite argument into NaN or infinity.
Variant ArcTan(const Variant &x) { return Variant(std::atan(x.toHostFloat())); }
Variant Exp(const Variant &x) { const double d = x.toHostFloat(); return Variant(checked(std::exp(d), d)); }

Variant Ln(const Variant &x) {
    const double d = x.toHostFloat();
    // Zero raises EZeroDivide before log would give minus infinity; a negative argument gives NaN
    // and so EInvalidOp through checked.
    if (d == 0) throw EZeroDivide();
    return Variant(checked(std::log(d), d));
}

Variant Sqrt(const Variant &x) { const double d = x.toHostFloat(); return Variant(checked(std::sqrt(d), d)); }
Variant Sqr(const Variant &x) { const double d = x.toHostFloat(); return Variant(checked(d * d, d)); }
Variant Abs(const Variant &x) { return Variant(std::fabs(x.toHostFloat())); }

Variant Frac(const Variant &x) {
    const double d = finiteArg(x);
    return Variant(d - std::trunc(d));
}

// Unlike Trunc, the result stays real, so there is no Int64 limit and a NaN or infinite argument
// passes through.
Variant Int(const Variant &x) { return Variant(std::trunc(x.toHostFloat())); }
// Only the lowest bit of the 64-bit value decides; in two's complement -3 is odd.
Variant Odd(const Variant &x) { return Variant((x.toHostInt64() & 1) != 0); }

Variant Random() {
    // 53 random bits: every double in [0, 1) on the grid, never 1.
    return Variant(double(generator()() >> 11) * 0x1.0p-53);
}

void RandSeed(std::uint64_t seed) { generator().seed(seed); }

namespace {
// Reads the value through deref. An Int64 stays Int64, while any other type becomes Integer or
// Int64 by size. Example: Integer 2147483647 plus 1 becomes Int64 2147483648, and Int64 maximum
// plus 1 raises EIntOverflow.
void step(Variant &x, int delta) {
    const Variant &v = x.deref();
    const bool wide = v.type() == varInt64;
    const std::int64_t value = v.toHostInt64();
    std::int64_t r;
    if (__builtin_add_overflow(value, std::int64_t(delta), &r)) throw EIntOverflow();
    x = wide ? Variant(r) : wholeNumber(r);
}
} // namespace

void Inc(Variant &x) { step(x, 1); }
void Dec(Variant &x) { step(x, -1); }

} // namespace tarn::syslib
