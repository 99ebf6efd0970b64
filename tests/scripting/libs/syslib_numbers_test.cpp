/*
 * Checks the number conversion, maths, random, Inc/Dec, Format and FormatFloat routines. Each test
 * that parses or prints numbers pins its regional settings with PinnedSettings: the classic
 * settings, or german() with a comma decimal point. Cases are tables run by runValueCases, which
 * compares type and value, or by runErrorCases, which needs the exact message. SCOPED_TRACE names
 * the failing case.
 */
#include "scripting/libs/sys_errors.h"
#include "scripting/libs/sys_format.h"
#include "scripting/libs/sys_numbers.h"
#include "syslib_test_support.h"

#include <cmath>
#include <set>

namespace tarn::test {
namespace {

using namespace tarn::syslib;

// Matches ValueCase except that the call returns nothing, since only the failure it raises is
// checked.
struct ErrorCase {
    const char *name;
    std::function<void()> call;
    UString message;
};

void runErrorCases(const std::vector<ErrorCase> &cases) {
    for (const ErrorCase &c : cases) {
        // Each expectError failure is reported together with the case name.
        SCOPED_TRACE(c.name);
        expectError(c.call, c.message);
    }
}

// Starts from the classic settings and swaps only the two separators: 1234.5 prints as "1.234,5".
FormatSettings german() {
    FormatSettings fs = FormatSettings::Classic();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    return fs;
}

TEST(SysNumbers, ConversionsAndRounding) {
    // The previous settings come back when pin leaves scope, even if an assertion fails.
    PinnedSettings pin(FormatSettings::Classic());
    // Reals round half to even here: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. Round widens to
    // Int64 once the result leaves the 32-bit range. IntToHex of a negative shows its 32-bit
    // pattern, and "$FFFFFFFF" reads back as -1. Text such as "2,6" given to Round is read as 2.6
    // even under classic settings.
    runValueCases({
        {"IntToStr 64-bit", [] { return IntToStr(i64(-9007199254740993LL)); }, str(u"-9007199254740993")},
        {"IntToStr of a real rounds", [] { return IntToStr(Variant(2.5)); }, str(u"2")},
        {"IntToHex padded", [] { return IntToHex(i32(255), i32(4)); }, str(u"00FF")},
        {"IntToHex negative is 32-bit", [] { return IntToHex(i32(-1), i32(2)); }, str(u"FFFFFFFF")},
        {"IntToHex of an Int64 literal", [] { return IntToHex(i64(0xFFFFFFFFLL), i32(0)); }, str(u"FFFFFFFF")},
        {"IntToHex zero", [] { return IntToHex(i32(0), i32(0)); }, str(u"0")},
        {"StrToInt", [] { return StrToInt(str(u"123")); }, i32(123)},
        {"StrToInt leading blanks", [] { return StrToInt(str(u"  -42")); }, i32(-42)},
        {"StrToInt $hex", [] { return StrToInt(str(u"$1F")); }, i32(31)},
        {"StrToInt 0x hex", [] { return StrToInt(str(u"0x1f")); }, i32(31)},
        {"StrToInt negative hex", [] { return StrToInt(str(u"-$10")); }, i32(-16)},
        {"StrToInt hex pattern", [] { return StrToInt(str(u"$FFFFFFFF")); }, i32(-1)},
        {"StrToInt lowest", [] { return StrToInt(str(u"-2147483648")); }, i32(INT32_MIN)},
        {"StrToIntDef valid", [] { return StrToIntDef(str(u"9"), i32(7)); }, i32(9)},
        {"StrToIntDef invalid", [] { return StrToIntDef(str(u"9x"), i32(7)); }, i32(7)},
        {"FloatToStr", [] { return FloatToStr(Variant(1.5)); }, str(u"1.5")},
        {"FloatToStr 15 digits", [] { return FloatToStr(Variant(0.1 + 0.2)); }, str(u"0.3")},
        {"FloatToStr exponent", [] { return FloatToStr(Variant(1e15)); }, str(u"1E15")},
        {"FloatToStr of an integer", [] { return FloatToStr(i32(7)); }, str(u"7")},
        {"StrToFloat", [] { return StrToFloat(str(u" -2.5e3 ")); }, Variant(-2500.0)},
        {"StrToFloat leading point", [] { return StrToFloat(str(u".5")); }, Variant(0.5)},
        {"VarToStr", [] { return VarToStr(Variant(2.5)); }, str(u"2.5")},
        {"VarToStr Empty", [] { return VarToStr(Variant()); }, str(u"")},
        {"Round half to even down", [] { return Round(Variant(2.5)); }, i32(2)},
        {"Round half to even up", [] { return Round(Variant(3.5)); }, i32(4)},
        {"Round negative half", [] { return Round(Variant(-2.5)); }, i32(-2)},
        {"Round of text", [] { return Round(str(u"2,6")); }, i32(3)},
        {"Round beyond 32 bits keeps the value", [] { return Round(Variant(3e9)); }, i64(3000000000LL)},
        {"Trunc toward zero", [] { return Trunc(Variant(-2.7)); }, i32(-2)},
        {"Trunc", [] { return Trunc(Variant(2.9999)); }, i32(2)},
    });
}

TEST(SysNumbers, ConversionErrorsCarryTheText) {
    PinnedSettings pin(FormatSettings::Classic());
    // The message quotes the input as given. Leading blanks are accepted but a trailing one is
    // not, and 2147483648 is one past the Int32 maximum. A hex literal may have at most eight
    // digits, so "$100000000" is refused although "$FFFFFFFF" reads as -1.
    runErrorCases({
        {"StrToInt letters", [] { StrToInt(str(u"abc")); }, u"'abc' is not a valid integer value"},
        {"StrToInt trailing blank", [] { StrToInt(str(u"12 ")); }, u"'12 ' is not a valid integer value"},
        {"StrToInt real", [] { StrToInt(str(u"1.5")); }, u"'1.5' is not a valid integer value"},
        {"StrToInt empty", [] { StrToInt(str(u"")); }, u"'' is not a valid integer value"},
        {"StrToInt too large", [] { StrToInt(str(u"2147483648")); }, u"'2147483648' is not a valid integer value"},
        {"StrToInt bare x is no hex prefix", [] { StrToInt(str(u"x1F")); }, u"'x1F' is not a valid integer value"},
        {"StrToInt hex too long", [] { StrToInt(str(u"$100000000")); }, u"'$100000000' is not a valid integer value"},
        {"StrToInt Null", [] { StrToInt(Variant::null()); }, kNullToText},
        {"StrToFloat comma in C settings", [] { StrToFloat(str(u"1,5")); }, u"'1,5' is not a valid floating point value"},
        {"StrToFloat hex", [] { StrToFloat(str(u"$10")); }, u"'$10' is not a valid floating point value"},
        {"StrToFloat empty", [] { StrToFloat(str(u"")); }, u"'' is not a valid floating point value"},
        {"StrToFloat out of range", [] { StrToFloat(str(u"1e999")); }, u"'1e999' is not a valid floating point value"},
        {"VarToStr Null", [] { VarToStr(Variant::null()); }, kNullToText},
        {"Trunc too large", [] { Trunc(Variant(1e300)); }, u"Invalid floating point operation"},
    });
    // Besides the message, the failure must have the type EConvertError.
    try {
        StrToInt(str(u"x"));
        FAIL();
    } catch (const EConvertError &) {
    }
}

TEST(SysNumbers, LocaleDecimalSeparator) {
    PinnedSettings pin(german());
    expectSame(FloatToStr(Variant(1.5)), str(u"1,5"));
    // With the comma settings, parsing accepts the comma and refuses the point.
    expectSame(StrToFloat(str(u"1,5")), Variant(1.5));
    expectError([] { StrToFloat(str(u"1.5")); }, u"'1.5' is not a valid floating point value");
}

TEST(SysNumbers, Maths) {
    // Abs returns a real even for an integer argument. Frac keeps the sign of its argument, and
    // Int truncates toward zero but stays a real.
    runValueCases({
        {"Sin", [] { return Sin(i32(0)); }, Variant(0.0)},
        {"Cos", [] { return Cos(i32(0)); }, Variant(1.0)},
        {"ArcTan", [] { return ArcTan(i32(1)); }, Variant(std::atan(1.0))},
        {"Exp", [] { return Exp(i32(0)); }, Variant(1.0)},
        {"Ln", [] { return Ln(Variant(std::exp(2.0))); }, Variant(2.0)},
        {"Sqrt", [] { return Sqrt(i32(9)); }, Variant(3.0)},
        {"Sqr", [] { return Sqr(i32(-3)); }, Variant(9.0)},
        {"Abs is always real", [] { return Abs(i32(-3)); }, Variant(3.0)},
        {"Frac keeps the sign", [] { return Frac(Variant(-2.5)); }, Variant(-0.5)},
        {"Int toward zero as real", [] { return Int(Variant(-2.7)); }, Variant(-2.0)},
        {"Odd", [] { return Odd(i32(3)); }, Variant(true)},
        {"Odd negative even", [] { return Odd(i32(-2)); }, Variant(false)},
        {"Odd of Int64", [] { return Odd(i64((std::int64_t(1) << 40) + 1)); }, Variant(true)},
    });
    // Ln(0) is reported as division by zero, while a negative argument is an invalid operation.
    runErrorCases({
        {"Ln 0", [] { Ln(i32(0)); }, u"Floating point division by zero"},
        {"Ln negative", [] { Ln(i32(-1)); }, u"Invalid floating point operation"},
        {"Sqrt negative", [] { Sqrt(i32(-1)); }, u"Invalid floating point operation"},
        {"Exp overflow", [] { Exp(i32(1000)); }, u"Floating point overflow"},
        {"Sqr overflow", [] { Sqr(Variant(1e200)); }, u"Floating point overflow"},
    });
}

TEST(SysNumbers, RandomStaysInItsRangeAndRepeatsFromASeed) {
    // Seeding with a fixed value makes the sequence below reproducible.
    RandSeed(42);
    std::vector<double> first;
    std::set<double> distinct;
    for (int i = 0; i < 1000; ++i) {
        const Variant r = Random();
        ASSERT_EQ(r.type(), varDouble);
        ASSERT_GE(r.rawDouble(), 0.0);
        ASSERT_LT(r.rawDouble(), 1.0);
        first.push_back(r.rawDouble());
        distinct.insert(r.rawDouble());
    }
    // More than 990 distinct values out of 1000 rejects a generator with a short cycle or coarse
    // output.
    EXPECT_GT(distinct.size(), 990u);
    RandSeed(42);
    // Reseeding with 42 must give exactly the same doubles in the same order.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Random().rawDouble(), first[std::size_t(i)]);
}

TEST(SysNumbers, IncAndDecChangeTheVariable) {
    struct Case {
        const char *name;
        Variant start;
        bool inc;
        Variant after;
    };
    const std::vector<Case> cases = {
        {"Inc", i32(5), true, i32(6)},
        {"Dec", i32(0), false, i32(-1)},
        {"Inc keeps Int64", i64(5), true, i64(6)},
        {"Inc past 32 bits", i32(INT32_MAX), true, i64(std::int64_t(INT32_MAX) + 1)},
        {"Inc of text", str(u"5"), true, i32(6)},
        {"Inc of Null starts at 0", Variant::null(), true, i32(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Inc and Dec change their argument in place, so each case works on a copy.
        Variant x = c.start;
        c.inc ? Inc(x) : Dec(x);
        // INT32_MAX + 1 widens to Int64, the text "5" becomes the integer 6, and Null counts as 0.
        expectSame(x, c.after);
    }
    Variant top = i64(INT64_MAX);
    // INT64_MAX has no wider type to move to, so Inc fails.
    expectError([&] { Inc(top); }, u"Integer overflow");
}

// Wraps the arguments in a variant vector, the only form Format accepts as its second argument.
Variant fmt(const char16_t *format, std::vector<Variant> args) { return Format(str(format), vec(std::move(args))); }

TEST(SysFormat, Directives) {
    PinnedSettings pin(FormatSettings::Classic());
    // Precision pads digits, not the sign: %.4d of -12 gives "-0012". %u and %x show the 32-bit
    // pattern of a negative Integer. %.0f of 2.5 gives "3", away from zero, unlike Round. For
    // "%1:s %0:s %s" the plain %s takes the index after the last one used (0 + 1), so the output
    // is "b a b". %*d reads width 5 and then 42. %.*f reads precision 1 and then 2.25, giving
    // "2.3".
    runValueCases({
        {"d and s", [] { return fmt(u"%d-%s", {i32(5), str(u"x")}); }, str(u"5-x")},
        {"widths and precision", [] { return fmt(u"%5d|%-5d|%.3d", {i32(42), i32(42), i32(7)}); }, str(u"   42|42   |007")},
        {"negative precision digits", [] { return fmt(u"%.4d", {i32(-12)}); }, str(u"-0012")},
        {"Int64", [] { return fmt(u"%d", {i64(-9007199254740993LL)}); }, str(u"-9007199254740993")},
        {"hex", [] { return fmt(u"%x %.4x", {i32(255), i32(10)}); }, str(u"FF 000A")},
        {"hex of negative Integer", [] { return fmt(u"%x", {i32(-1)}); }, str(u"FFFFFFFF")},
        {"hex of negative Int64", [] { return fmt(u"%x", {i64(-1)}); }, str(u"FFFFFFFFFFFFFFFF")},
        {"unsigned", [] { return fmt(u"%u", {i32(-1)}); }, str(u"4294967295")},
        {"fixed", [] { return fmt(u"%.2f|%f|%.0f", {Variant(3.14159), Variant(2.5), Variant(2.5)}); }, str(u"3.14|2.50|3")},
        {"fixed rounds what is shown", [] { return fmt(u"%.2f", {Variant(2.675)}); }, str(u"2.68")},
        {"number", [] { return fmt(u"%n", {Variant(1234567.891)}); }, str(u"1,234,567.89")},
        {"number negative", [] { return fmt(u"%.1n", {Variant(-1234.25)}); }, str(u"-1,234.3")},
        {"scientific", [] { return fmt(u"%e", {Variant(1234.5)}); }, str(u"1.23450000000000E+003")},
        {"scientific precision", [] { return fmt(u"%.3e", {Variant(-0.000123)}); }, str(u"-1.23E-004")},
        {"general", [] { return fmt(u"%g|%g", {Variant(0.5), Variant(1e20)}); }, str(u"0.5|1E020")},
        {"money", [] { return fmt(u"%m|%m", {Variant(1234.5), Variant(-12.5)}); }, str(u"$1,234.50|-$12.50")},
        {"string precision", [] { return fmt(u"[%.2s][%4s]", {str(u"abcdef"), str(u"x")}); }, str(u"[ab][   x]")},
        {"index", [] { return fmt(u"%1:s %0:s %s", {str(u"a"), str(u"b")}); }, str(u"b a b")},
        {"star width and precision", [] { return fmt(u"%*d|%.*f", {i32(5), i32(42), i32(1), Variant(2.25)}); }, str(u"   42|2.3")},
        {"percent", [] { return fmt(u"100%%", {}); }, str(u"100%")},
        {"real kinds", [] { return fmt(u"%.1f %.2f", {Variant::fromDate(1.5), Variant::fromCurrency(2.5)}); }, str(u"1.5 2.50")},
        {"byte array elements", [] { return Format(str(u"%d/%d"), Variant::fromBytes(TBytes{7, 200})); }, str(u"7/200")},
        {"small kinds", [] { return fmt(u"%d %d", {Variant::fromWord(65535), Variant::fromShortInt(-3)}); }, str(u"65535 -3")},
    });
}

TEST(SysFormat, Failures) {
    PinnedSettings pin(FormatSettings::Classic());
    const UString vector = u"Format function expects second argument as a variant vector";
    const UString illegal = u"Illegal argument to Format function";
    // The second argument must be a one-dimensional variant vector. Null, Empty and nested arrays
    // inside it are illegal arguments. A type mismatch quotes the whole format string. Too few
    // arguments, or an index past the end, gives "No argument".
    runErrorCases({
        {"single value", [] { Format(str(u"%d"), i32(5)); }, vector},
        {"text", [] { Format(str(u"%s"), str(u"x")); }, vector},
        {"two dimensions", [] { Format(str(u"%d"), Variant::createArray({{0, 1}, {0, 1}}, varVariant)); }, vector},
        {"Null element", [] { fmt(u"%s", {Variant::null()}); }, illegal},
        {"Empty element", [] { fmt(u"%s", {Variant()}); }, illegal},
        {"array element", [] { fmt(u"%s", {vec({i32(1)})}); }, illegal},
        {"text for d", [] { fmt(u"Value: %d", {str(u"5")}); }, u"Format 'Value: %d' invalid or incompatible with argument"},
        {"integer for s", [] { fmt(u"%s", {i32(5)}); }, u"Format '%s' invalid or incompatible with argument"},
        {"integer for f", [] { fmt(u"%f", {i32(5)}); }, u"Format '%f' invalid or incompatible with argument"},
        {"real for d", [] { fmt(u"%d", {Variant(2.5)}); }, u"Format '%d' invalid or incompatible with argument"},
        {"Boolean", [] { fmt(u"%s", {Variant(true)}); }, u"Format '%s' invalid or incompatible with argument"},
        {"pointer", [] { fmt(u"%p", {i32(1)}); }, u"Format '%p' invalid or incompatible with argument"},
        {"unknown directive", [] { fmt(u"%q", {i32(1)}); }, u"Format '%q' invalid or incompatible with argument"},
        {"percent at the end", [] { fmt(u"abc%", {i32(1)}); }, u"Format 'abc%' invalid or incompatible with argument"},
        {"missing argument", [] { fmt(u"%d %d", {i32(1)}); }, u"No argument for format '%d %d'"},
        {"index past the end", [] { fmt(u"%3:d", {i32(1)}); }, u"No argument for format '%3:d'"},
        {"Null format", [] { Format(Variant::null(), vec({})); }, kNullToText},
    });
}

TEST(SysFormat, LocaleSeparators) {
    PinnedSettings pin(german());
    // Format follows the pinned separators for both %f and %n.
    expectSame(fmt(u"%.2f|%n", {Variant(1.5), Variant(1234.5)}), str(u"1,50|1.234,50"));
    expectSame(FormatFloat(str(u"#,##0.00"), Variant(1234.5)), str(u"1.234,50"));
}

TEST(SysFormat, FormatFloatPictures) {
    PinnedSettings pin(FormatSettings::Classic());
    struct Case {
        const char16_t *format;
        double value;
        const char16_t *expected;
    };
    // One value gives different pictures. "0" rounds 2.5 to 3 and -2.5 to -3, and -0.1 gives "0"
    // without a sign. Sections are positive;negative;zero; an empty negative section falls back to
    // the positive one with a minus sign. 0.001 takes the zero section because it rounds to zero
    // under "0.00". "E-" shows a sign only for negative exponents. An empty picture prints like
    // FloatToStr.
    const std::vector<Case> cases = {
        {u"0.00", 3.14159, u"3.14"},
        {u"#,##0.00", 1234567.891, u"1,234,567.89"},
        {u"#,##0", -1234, u"-1,234"},
        {u"000", 7, u"007"},
        {u"0", 2.5, u"3"},
        {u"0", -2.5, u"-3"},
        {u"0", -0.1, u"0"},
        {u"#.##", 0.5, u".5"},
        {u"#", 0, u""},
        {u"0.##", 1, u"1"},
        {u"0.0#", 1.5, u"1.5"},
        {u"0.0#", 1.555, u"1.56"},
        {u"0.00;(0.00)", -5, u"(5.00)"},
        {u"0.00;(0.00)", 5, u"5.00"},
        {u"0.00;(0.00);\"zero\"", 0, u"zero"},
        {u"0.00;(0.00);\"zero\"", 0.001, u"zero"},
        {u"0.00;;\"zero\"", -2, u"-2.00"},
        {u"0.00E+00", 1234, u"1.23E+03"},
        {u"0.00E-00", 1234, u"1.23E03"},
        {u"0.0E+0", 0.000123, u"1.2E-4"},
        {u"00.0E+00", 1234, u"12.3E+02"},
        {u"\"$\"#,##0", 1234, u"$1,234"},
        {u"'#'0", 5, u"#5"},
        {u"0-000", 1234, u"1-234"},
        {u"", 1.5, u"1.5"},
        {u"0.00", 1e20, u"1E20"},
        {u"0.00000000000000000000", 0.1, u"0.10000000000000000000"},
    };
    for (const Case &c : cases) {
        // The trace shows the picture and the value, since the cases carry no names.
        SCOPED_TRACE(toUtf8(c.format) + " " + std::to_string(c.value));
        expectSame(FormatFloat(str(c.format), Variant(c.value)), str(c.expected));
    }
    expectSame(FormatFloat(str(u"0.0"), str(u"2,25")), str(u"2.3")); // text through the host conversion
    // A Null picture is refused like any Null converted to text.
    expectError([] { FormatFloat(Variant::null(), Variant(1.0)); }, kNullToText);
}

} // namespace
} // namespace tarn::test
