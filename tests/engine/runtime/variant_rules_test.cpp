// The variant rules table of variant.h, case by case: conversions, operators, comparisons,
// number formatting and the host-call conversions.
#include "engine/runtime/variant.h"
#include "variant_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarn {
namespace {

using namespace tarn::test;

// Shared error texts for a failed conversion from Null or from non-numeric text to Double. div,
// mod, and, or and not report them, while + - * and / on Null give Null instead of throwing.
const char *const kNullToDouble = "!Could not convert variant of type (Null) into type (Double)";
const char *const kTextToDouble = "!Could not convert variant of type (UnicodeString) into type (Double)";

// Two-element byte array whose type is varArray | varByte (checked in TypeCodesAndNames).
// Arithmetic, comparison and concatenation all reject it.
Variant byteArray() { return Variant::fromBytes(TBytes{1, 2}); }

// One row of the binary-operator table. expected is either the type name, a colon and the value,
// or "!" followed by the thrown message.
struct OpCase {
    const char *name;
    VarOp op;
    Variant a, b;
    const char *expected;
};

// Binary-operator table. Each row pins the result type as well as the value. For example,
// I32(2147483647) + I32(1) no longer fits 32 bits, so the result becomes Int64:2147483648, while
// byte 200 + byte 100 gives Integer:300 rather than wrapping inside a byte.
TEST(VariantRules, BinaryOperators) {
    // Rows worth tracing: True counts as -1, so True + 1 gives 0. Two texts concatenate even when
    // both are numeric, but text mixed with a number goes through Double. 0x100000005 div 1 keeps
    // the low 32 bits, 5. INT64_MIN div -1 wraps back to INT64_MIN, whose low 32 bits are 0. shr
    // is logical, so all-ones shifted right by 60 leaves four set bits, 15. A shift count of 64
    // acts as 0.
    const OpCase cases[] = {
        // + - * on integers: Int64 literals stay Int64, 32-bit kinds stay Integer while they fit
        {"int64 + int64", VarOp::Add, I64(2), I64(3), "Int64:5"},
        {"int64 - int64", VarOp::Sub, I64(2), I64(3), "Int64:-1"},
        {"integer + integer", VarOp::Add, I32(2), I32(3), "Integer:5"},
        {"integer grows to int64", VarOp::Add, I32(2147483647), I32(1), "Int64:2147483648"},
        {"integer - integer", VarOp::Sub, I32(-2), I32(3), "Integer:-5"},
        {"integer min - 1 grows", VarOp::Sub, I32(INT32_MIN), I32(1), "Int64:-2147483649"},
        {"negative integer + int64", VarOp::Add, I32(-2), I64(3), "Int64:1"},
        {"byte + byte", VarOp::Add, Variant::fromByte(200), Variant::fromByte(100), "Integer:300"},
        {"integer * int64", VarOp::Mul, I32(6), I64(7), "Int64:42"},
        {"int64 overflow on +", VarOp::Add, I64(INT64_MAX), I64(1), "!Variant overflow"},
        {"int64 overflow on *", VarOp::Mul, I64(INT64_MAX), I64(2), "!Variant overflow"},
        {"Boolean counts as -1", VarOp::Add, Variant(true), I64(1), "Int64:0"},
        {"Empty counts as 0", VarOp::Add, Variant(), I64(1), "Int64:1"},
        // reals, texts, Null
        {"double + int64", VarOp::Add, D(1.5), I64(1), "Double:2.5"},
        {"numeric text + number", VarOp::Add, S(u"1"), I64(2), "Double:3"},
        {"number - numeric text", VarOp::Sub, I64(5), S(u"2"), "Double:3"},
        {"text * text", VarOp::Mul, S(u"2"), S(u"3"), "Double:6"},
        {"text + text concatenates", VarOp::Add, S(u"a"), S(u"b"), "UnicodeString:ab"},
        {"numeric texts still concatenate", VarOp::Add, S(u"1"), S(u"2"), "UnicodeString:12"},
        {"Empty + text", VarOp::Add, Variant(), S(u"x"), "UnicodeString:x"},
        {"text that is no number", VarOp::Add, S(u"a"), I64(1), kTextToDouble},
        {"Null + number", VarOp::Add, Variant::null(), I64(1), "Null"},
        {"text * Null", VarOp::Mul, S(u"a"), Variant::null(), "Null"},
        {"array in arithmetic", VarOp::Add, byteArray(), I64(1), "!Invalid variant operation"},
        // Currency and Date
        {"currency + integer", VarOp::Add, Variant::fromCurrency(1.5), I64(2), "Currency:3.5"},
        {"currency * currency", VarOp::Mul, Variant::fromCurrency(1.5), Variant::fromCurrency(1.5), "Currency:2.25"},
        {"date + days", VarOp::Add, Variant::fromDate(1), I64(1), "Date:1900/1/1"},
        {"date - date", VarOp::Sub, Variant::fromDate(3), Variant::fromDate(1), "Double:2"},
        // real division
        {"7 / 2", VarOp::Slash, I64(7), I64(2), "Double:3.5"},
        {"1 / 0", VarOp::Slash, I64(1), I64(0), "!Floating point division by zero"},
        {"0 / 0", VarOp::Slash, I64(0), I64(0), "!Invalid floating point operation"},
        {"Null / 2", VarOp::Slash, Variant::null(), I64(2), "Null"},
        // div mod shl shr: rounded operands, low 32 bits as Integer
        {"10 div 3", VarOp::IntDiv, I64(10), I64(3), "Integer:3"},
        {"-7 div 2 truncates", VarOp::IntDiv, I64(-7), I64(2), "Integer:-3"},
        {"-7 mod 3", VarOp::Mod, I64(-7), I64(3), "Integer:-1"},
        {"2.5 div 1 rounds half to even", VarOp::IntDiv, D(2.5), I64(1), "Integer:2"},
        {"3.5 div 1 rounds half to even", VarOp::IntDiv, D(3.5), I64(1), "Integer:4"},
        {"div by zero", VarOp::IntDiv, I64(7), I64(0), "!Division by zero"},
        {"mod by zero", VarOp::Mod, I64(7), I64(0), "!Division by zero"},
        {"min div -1 wraps", VarOp::IntDiv, I64(INT64_MIN), I64(-1), "Integer:0"},
        {"low 32 bits of div", VarOp::IntDiv, I64(0x100000005LL), I64(1), "Integer:5"},
        {"Null div", VarOp::IntDiv, Variant::null(), I64(1), kNullToDouble},
        {"2 shl 3", VarOp::Shl, I64(2), I64(3), "Integer:16"},
        {"1 shl 32 leaves the low 32 bits", VarOp::Shl, I64(1), I64(32), "Integer:0"},
        {"shift count modulo 64", VarOp::Shl, I64(1), I64(64), "Integer:1"},
        {"shr is logical", VarOp::Shr, I64(-1), I64(60), "Integer:15"},
        // and or xor: Booleans take part as -1 / 0, the result is an Integer
        {"True and True", VarOp::And, Variant(true), Variant(true), "Integer:-1"},
        {"True or False", VarOp::Or, Variant(true), Variant(false), "Integer:-1"},
        {"False and True", VarOp::And, Variant(false), Variant(true), "Integer:0"},
        {"12 and 10", VarOp::And, I64(12), I64(10), "Integer:8"},
        {"12 xor 10", VarOp::Xor, I64(12), I64(10), "Integer:6"},
        {"numeric text or", VarOp::Or, S(u"4"), I64(1), "Integer:5"},
        {"Null and", VarOp::And, Variant::null(), I64(1), kNullToDouble},
        // power and concatenation
        {"2 ** 10", VarOp::Power, I64(2), I64(10), "Double:1024"},
        {"negative base, fractional power", VarOp::Power, I64(-8), D(0.5), "!Invalid floating point operation"},
        {"concat with Null", VarOp::Concat, S(u"a"), Variant::null(), "UnicodeString:a"},
        {"concat numbers", VarOp::Concat, I64(1), D(2.5), "UnicodeString:12.5"},
        {"concat Boolean", VarOp::Concat, Variant(true), S(u""), "UnicodeString:True"},
        {"concat array", VarOp::Concat, byteArray(), S(u""),
         "!Could not convert variant of type (Array Byte) into type (UnicodeString)"},
    };
    // SCOPED_TRACE tags any failure inside the loop with the row's name, since every row runs
    // through the same assertion.
    for (const OpCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The call sits in a lambda so outcome runs it itself. A throwing row therefore yields the
        // "!message" text instead of aborting the loop.
        EXPECT_EQ(outcome([&] { return variantBinaryOp(c.op, c.a, c.b); }), c.expected);
    }
}

// One reference to a variant holding 40 is followed by each operator entry point: + 2 gives
// Int64:42, 2 compares below it, and concatenation reads its text "40".
TEST(VariantRules, OperatorsFollowOneReference) {
    Variant target = I64(40);
    Variant ref = Variant::byRef(&target);
    EXPECT_EQ(describe(variantBinaryOp(VarOp::Add, ref, I64(2))), "Int64:42");
    EXPECT_TRUE(variantCompare(VarCmp::Less, I64(2), ref));
    EXPECT_EQ(describe(variantConcat(ref, S(u"!"))), "UnicodeString:40!");
}

// One row of the comparison table. variantCompare returns bool, so the loop below produces the
// text itself.
struct CmpCase {
    const char *name;
    VarCmp op;
    Variant a, b;
    const char *expected; // "true", "false" or "!message"
};

// Comparison rules. Text against a number compares numerically, but two texts compare ordinally
// and case-sensitively, so "10" < "9". Null equals only Null and orders below every number and
// text. Empty equals both 0 and ''.
TEST(VariantRules, Comparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // INT64_MAX converted to double rounds to exactly 2^63, so the "int64 max below 2^63" row only
    // passes if the comparison does not simply convert both sides to double. Likewise UINT64_MAX >
    // -1 requires signed and unsigned kinds not to be compared as the same 64 bits. NaN makes
    // every comparison false except <>.
    const CmpCase cases[] = {
        {"numeric text against number", VarCmp::Less, S(u"1"), I64(2), "true"},
        {"number against numeric text is numeric", VarCmp::Greater, I64(10), S(u"9"), "true"},
        {"two texts are ordinal", VarCmp::Less, S(u"10"), S(u"9"), "true"},
        {"texts are case-sensitive", VarCmp::Equal, S(u"a"), S(u"A"), "false"},
        {"text that is no number", VarCmp::Equal, S(u"a"), I64(1), kTextToDouble},
        {"Null = Null", VarCmp::Equal, Variant::null(), Variant::null(), "true"},
        {"Null = 0", VarCmp::Equal, Variant::null(), I64(0), "false"},
        {"Null <> 0", VarCmp::NotEqual, Variant::null(), I64(0), "true"},
        {"Null below numbers", VarCmp::Less, Variant::null(), I64(-5), "true"},
        {"Null below texts", VarCmp::Greater, S(u""), Variant::null(), "true"},
        {"Null < Null", VarCmp::Less, Variant::null(), Variant::null(), "false"},
        {"Null <= Null", VarCmp::LessEqual, Variant::null(), Variant::null(), "true"},
        {"Empty = 0", VarCmp::Equal, Variant(), I64(0), "true"},
        {"Empty = ''", VarCmp::Equal, Variant(), S(u""), "true"},
        {"True = -1", VarCmp::Equal, Variant(true), I64(-1), "true"},
        {"True = 'true'", VarCmp::Equal, Variant(true), S(u"true"), "true"},
        {"False < True", VarCmp::Less, Variant(false), Variant(true), "true"},
        {"double against int64", VarCmp::Greater, D(1.5), I64(1), "true"},
        {"integer kinds of different size", VarCmp::Equal, Variant::fromByte(3), I64(3), "true"},
        {"int64 max below 2^63", VarCmp::Less, I64(INT64_MAX), D(9223372036854775808.0), "true"},
        {"uint64 max above -1", VarCmp::Greater, Variant::fromUInt64(UINT64_MAX), I64(-1), "true"},
        {"currency against integer", VarCmp::GreaterEqual, Variant::fromCurrency(2.5), I64(2), "true"},
        {"NaN = NaN", VarCmp::Equal, D(nan), D(nan), "false"},
        {"NaN <> NaN", VarCmp::NotEqual, D(nan), D(nan), "true"},
        {"NaN < 1", VarCmp::Less, D(nan), I64(1), "false"},
        {"negative integer < int64", VarCmp::Less, I32(-1), I64(0), "true"},
        {"int64 fast path >=", VarCmp::GreaterEqual, I64(3), I64(3), "true"},
        {"int64 fast path <>", VarCmp::NotEqual, I64(3), I64(3), "false"},
        {"array compared", VarCmp::Equal, byteArray(), I64(1), "!Invalid variant operation"},
    };
    // Exceptions are caught here and turned into "!" plus what(), the same form outcome gives the
    // other tables.
    for (const CmpCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        try {
            got = variantCompare(c.op, c.a, c.b) ? "true" : "false";
        } catch (const Exception &e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Unary table. isNot picks not over negation. Negating INT32_MIN does not fit Integer, so the
// result becomes Int64:2147483648. Negating INT64_MIN has no wider kind to move to, so it
// overflows.
TEST(VariantRules, UnaryOperators) {
    const struct {
        const char *name;
        bool isNot;
        Variant a;
        // not yields a Boolean that is True only when the operand is zero. 0.4 rounds to 0 first,
        // so not 0.4 is True, and True is -1, so not True is False.
        const char *expected;
    } cases[] = {
        {"neg int64", false, I64(5), "Int64:-5"},
        {"neg integer min grows", false, I32(INT32_MIN), "Int64:2147483648"},
        {"neg int64 min", false, I64(INT64_MIN), "!Variant overflow"},
        {"neg Null", false, Variant::null(), "Null"},
        {"neg numeric text", false, S(u"2.5"), "Double:-2.5"},
        {"neg array", false, byteArray(), "!Invalid variant operation"},
        {"not 0", true, I64(0), "Boolean:True"},
        {"not 5", true, I64(5), "Boolean:False"},
        {"not True (-1)", true, Variant(true), "Boolean:False"},
        {"not 0.4 rounds to 0", true, D(0.4), "Boolean:True"},
        {"not Null", true, Variant::null(), kNullToDouble},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return c.isNot ? variantNot(c.a) : variantNeg(c.a); }), c.expected);
    }
}

// Selects which accessor the Conversions loop calls for a row.
enum class Conv { Boolean, Integer, Int64, Double, Text };

// Null fails for every target, while Empty converts to False, 0 or empty text. Boolean text is
// trimmed and case-insensitive, and numeric text counts as non-zero. Integer targets round half to
// even: "2.5" gives 2, "3.5" gives 4 and -2.5 gives -2.
TEST(VariantRules, Conversions) {
    const struct {
        const char *name;
        Variant v;
        Conv to;
        // For Conv::Text, expected is the exact text. For the numeric targets it is the value as
        // text, and "!" marks an error.
        const char *expected;
    } cases[] = {
        {"Null to Boolean", Variant::null(), Conv::Boolean, "!Could not convert variant of type (Null) into type (Boolean)"},
        {"Null to Integer", Variant::null(), Conv::Integer, "!Could not convert variant of type (Null) into type (Integer)"},
        {"Null to Int64", Variant::null(), Conv::Int64, "!Could not convert variant of type (Null) into type (Int64)"},
        {"Null to Double", Variant::null(), Conv::Double, kNullToDouble},
        {"Null to text", Variant::null(), Conv::Text, "!Could not convert variant of type (Null) into type (UnicodeString)"},
        {"Empty to Boolean", Variant(), Conv::Boolean, "False"},
        {"Empty to Integer", Variant(), Conv::Integer, "0"},
        {"Empty to text", Variant(), Conv::Text, ""},
        {"'TRUE' to Boolean", S(u"TRUE"), Conv::Boolean, "True"},
        {"' false ' to Boolean", S(u" false "), Conv::Boolean, "False"},
        {"'0' to Boolean", S(u"0"), Conv::Boolean, "False"},
        {"'2' to Boolean", S(u"2"), Conv::Boolean, "True"},
        {"'' to Boolean", S(u""), Conv::Boolean, "!Could not convert variant of type (UnicodeString) into type (Boolean)"},
        {"0.0 to Boolean", D(0.0), Conv::Boolean, "False"},
        {"True to Integer", Variant(true), Conv::Integer, "-1"},
        {"hex text $1F", S(u"$1F"), Conv::Integer, "31"},
        {"hex text 0x10", S(u"0x10"), Conv::Integer, "16"},
        {"negative text", S(u" -12 "), Conv::Integer, "-12"},
        {"real text rounds half to even", S(u"2.5"), Conv::Integer, "2"},
        {"real text 3.5", S(u"3.5"), Conv::Integer, "4"},
        {"double -2.5", D(-2.5), Conv::Integer, "-2"},
        {"currency 2.5", Variant::fromCurrency(2.5), Conv::Int64, "2"},
        {"int64 beyond Integer", I64(5000000000LL), Conv::Integer, "!Variant overflow"},
        {"huge double", D(1e300), Conv::Int64, "!Variant overflow"},
        {"text that is no number", S(u"abc"), Conv::Integer, "!Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"array to Integer", byteArray(), Conv::Integer, "!Could not convert variant of type (Array Byte) into type (Integer)"},
        {"int64 max text", S(u"9223372036854775807"), Conv::Int64, "9223372036854775807"},
        {"exponent text", S(u"1e3"), Conv::Double, "1000"},
        {"leading point", S(u" .5 "), Conv::Double, "0.5"},
        {"comma is no decimal separator", S(u"1,5"), Conv::Double, kTextToDouble},
        {"inf is no number", S(u"inf"), Conv::Double, kTextToDouble},
        {"True to text", Variant(true), Conv::Text, "True"},
        {"int64 to text", I64(-7), Conv::Text, "-7"},
        {"uint64 max to text", Variant::fromUInt64(UINT64_MAX), Conv::Text, "18446744073709551615"},
        {"0.1", D(0.1), Conv::Text, "0.1"},
        {"one third has 15 digits", D(1.0 / 3), Conv::Text, "0.333333333333333"},
        {"15 integer digits", D(123456789012345.0), Conv::Text, "123456789012345"},
        {"1E15", D(1e15), Conv::Text, "1E15"},
        {"0.00001 is fixed", D(1e-5), Conv::Text, "0.00001"},
        {"below 1E-5 is scientific", D(1.5e-6), Conv::Text, "1.5E-6"},
        {"negative", D(-0.5), Conv::Text, "-0.5"},
        {"single keeps 7 digits", Variant::fromSingle(0.1f), Conv::Text, "0.1"},
        {"currency", Variant::fromCurrency(-1.25), Conv::Text, "-1.25"},
        {"date and time", Variant::fromDate(36526.5), Conv::Text, "2000/1/1 12:00:00"},
        {"time of day only", Variant::fromDate(0.25), Conv::Text, "6:00:00"},
        {"Dispatch to text", Variant::fromInterface(new VariantInterface, true), Conv::Text,
         "!Could not convert variant of type (Dispatch) into type (UnicodeString)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        try {
            switch (c.to) {
            case Conv::Boolean: got = c.v.toBoolean() ? "True" : "False"; break;
            case Conv::Integer: got = std::to_string(c.v.toInteger()); break;
            case Conv::Int64: got = std::to_string(c.v.toInt64()); break;
            // Doubles are compared through formatFloatGeneral, so exact binary values never appear
            // in the table. The "1e3" row, for example, expects "1000".
            case Conv::Double: got = toUtf8(formatFloatGeneral(c.v.toDouble())); break;
            case Conv::Text: got = toUtf8(c.v.toUString()); break;
            }
        } catch (const Exception &e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// asType converts and then checks the target's range: 256 is one past Byte's 255, and -1 is below
// Word's 0. varOleStr comes back as a UnicodeString, and 2.5 survives as Currency without
// rounding.
TEST(VariantRules, AsTypeConvertsAndChecksRange) {
    EXPECT_EQ(outcome([] { return S(u"200").asType(varByte); }), "Byte:200");
    EXPECT_EQ(outcome([] { return I64(256).asType(varByte); }), "!Variant overflow");
    EXPECT_EQ(outcome([] { return I64(-1).asType(varWord); }), "!Variant overflow");
    EXPECT_EQ(outcome([] { return I64(7).asType(varOleStr); }), "UnicodeString:7");
    EXPECT_EQ(outcome([] { return D(2.5).asType(varCurrency); }), "Currency:2.5");
    EXPECT_EQ(outcome([] { return Variant::null().asType(varInteger); }),
              "!Could not convert variant of type (Null) into type (Integer)");
}

// Date text parses to a day count where day 0 is the "1899/12/30" row. A negative value carries
// its time fraction away from zero: one day before day 0 plus six hours is -1 - 0.25 = -1.25, not
// -0.75. An hour of 24, a missing day, an impossible day or trailing text is rejected, while plain
// number text is taken as the day count itself.
TEST(VariantRules, DateTimeConversion) {
    const struct {
        const char16_t *text;
        // A leading "!" marks an expected error message. Any other text is the expected value.
        const char *expected; // the value as text, or "!" and the error
    } cases[] = {
        {u"2000/1/1 12:00:00", "36526.5"},
        {u"2000-01-01", "36526"},
        {u"1899/12/30", "0"},
        {u"1899/12/29 06:00", "-1.25"},
        {u"6:00", "0.25"},
        {u"36526.5", "36526.5"},
        {u"2001/2/29", "!Could not convert variant of type (UnicodeString) into type (Date)"},
        {u"24:00", "!Could not convert variant of type (UnicodeString) into type (Date)"},
        {u"2000/1", "!Could not convert variant of type (UnicodeString) into type (Date)"},
        {u"2000/1/1 x", "!Could not convert variant of type (UnicodeString) into type (Date)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        // Error rows are compared as written. Value rows get "Double:" prepended to match
        // outcome's text for the parsed number.
        EXPECT_EQ(outcome([&] { return D(S(c.text).toDateTime()); }),
                  c.expected[0] == '!' ? std::string(c.expected) : "Double:" + std::string(c.expected));
    }
    // What toUString gives a Date reads back as the same Date.
    const Variant date = Variant::fromDate(40000.75);
    // Round trip: the text toUString gives for 40000.75 must parse back to the same value. 0.75 is
    // exact in binary, so exact double equality is valid here.
    EXPECT_EQ(S(date.toUString().c_str()).toDateTime(), 40000.75);
    EXPECT_EQ(describe(S(u"2000/1/1").asType(varDate)), "Date:2000/1/1");
    // The reverse of the -1.25 parse above: the negative value prints as the day before day 0 at
    // 6:00:00.
    EXPECT_EQ(Variant::fromDate(-1.25).toUString(), u"1899/12/29 6:00:00");
    // A non-text integer converts to a day count equal to its value.
    EXPECT_EQ(I64(3).toDateTime(), 3.0);
}

// The host-call readers differ from toInteger. True gives 1 rather than -1, Null and an interface
// give 0 instead of throwing, and a comma counts as a decimal separator: "3,6" rounds to 4, while
// "2.5" still rounds half to even to 2.
TEST(VariantRules, HostCallConversions) {
    // Integer conversion of the machine's argument readers.
    EXPECT_EQ(S(u"3,6").toHostInteger(), 4);
    EXPECT_EQ(S(u"2.5").toHostInteger(), 2);
    EXPECT_EQ(Variant(true).toHostInteger(), 1);
    EXPECT_EQ(I32(-1).toHostInteger(), -1);
    EXPECT_EQ(Variant::null().toHostInteger(), 0);
    EXPECT_EQ(Variant::fromInterface(new VariantInterface, false).toHostInteger(), 0);
    EXPECT_EQ(D(2.5).toHostInteger(), 2);
    // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1. An Int64 out of Integer range,
    // by contrast, throws below.
    EXPECT_EQ(D(4294967297.0).toHostInteger(), 1); // low 32 bits
    EXPECT_EQ(I64(7).toHostInteger(), 7);
    EXPECT_THROW(I64(5000000000LL).toHostInteger(), EVariantOverflowError);
    EXPECT_THROW(S(u"abc").toHostInteger(), EVariantTypeCastError);
    // Int64 and Float.
    EXPECT_EQ(I64(5000000000LL).toHostInt64(), 5000000000LL);
    EXPECT_EQ(Variant(true).toHostInt64(), 1);
    // The comma separator also applies to the Float reader: "3,5" reads as 3.5.
    EXPECT_DOUBLE_EQ(S(u"3,5").toHostFloat(), 3.5);
    EXPECT_DOUBLE_EQ(Variant::null().toHostFloat(), 0.0);
    EXPECT_DOUBLE_EQ(Variant(true).toHostFloat(), 1.0);
    // Character conversion.
    EXPECT_EQ(S(u"").toHostChar(), 0);
    EXPECT_EQ(S(u"AB").toHostChar(), 65);
    EXPECT_EQ(I64(65).toHostChar(), 65); // integer literals are Int64 and must count
    EXPECT_EQ(D(65.5).toHostChar(), 66);
    EXPECT_EQ(Variant().toHostChar(), 0);
}

// tryTextToInt64 reports success as its result and writes the value through v. Hex with "$" or
// "0x" in either case is read as 64 raw bits, so sixteen F digits give -1. The decimal range is
// exactly Int64's: INT64_MIN parses, and one above INT64_MAX fails.
TEST(VariantRules, TextToNumberParsing) {
    const struct {
        const char16_t *text;
        bool ok;
        long long value;
    } ints[] = {
        {u"42", true, 42},     {u"-42", true, -42},   {u"$ff", true, 255},          {u"0XFF", true, 255},
        {u"$FFFFFFFFFFFFFFFF", true, -1},            {u"-9223372036854775808", true, INT64_MIN},
        {u"9223372036854775808", false, 0},          {u"", false, 0},              {u"1.0", false, 0},
        {u"$", false, 0},      {u"12a", false, 0},    {u"+", false, 0},
    };
    for (const auto &c : ints) {
        SCOPED_TRACE(toUtf8(c.text));
        std::int64_t v = 0;
        EXPECT_EQ(tryTextToInt64(c.text, v), c.ok);
        // Only successful parses have their value compared. On failure the row's value field is
        // ignored.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // tryTextToDouble accepts a missing fraction or integer part ("5.", "-.25") but needs digits
    // on at least one side of the point. It refuses "nan" and hex floats, and an exponent beyond
    // double range gives infinity rather than failing.
    const struct {
        const char16_t *text;
        bool ok;
        double value;
    } reals[] = {
        {u"1.5", true, 1.5}, {u"-2e3", true, -2000}, {u"5.", true, 5}, {u"-.25", true, -0.25},
        {u"1e", false, 0},   {u".", false, 0},       {u"nan", false, 0}, {u"0x1p3", false, 0},
        {u"1e400", true, std::numeric_limits<double>::infinity()},
    };
    for (const auto &c : reals) {
        SCOPED_TRACE(toUtf8(c.text));
        double v = 0;
        EXPECT_EQ(tryTextToDouble(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// roundHalfEven sends exact halves to the even neighbour, and other values to the nearest integer:
// -2.6 gives -3.
TEST(VariantRules, RoundHalfEven) {
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(-2.6), -3);
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and flooring would give 1,
    // because that sum rounds up to 1.0, so the expected 0 rules out that shortcut.
    EXPECT_EQ(roundHalfEven(0.49999999999999994), 0);
    EXPECT_THROW(roundHalfEven(std::nan("")), EVariantOverflowError);
    // NaN and 2^63 have no Int64 value, so both throw an overflow error instead of returning.
    EXPECT_THROW(roundHalfEven(9223372036854775808.0), EVariantOverflowError);
}

// Type codes of common kinds, then their names. Flag bits print as words before the base name, as
// in "Array Byte", and a code with no name prints as "$" and four hex digits.
TEST(VariantRules, TypeCodesAndNames) {
    EXPECT_EQ(I64(1).type(), varInt64);
    EXPECT_EQ(I32(1).type(), varInteger);
    EXPECT_EQ(S(u"x").type(), varUString);
    EXPECT_EQ(Variant(true).type(), varBoolean);
    EXPECT_EQ(byteArray().type(), varArray | varByte);
    const struct {
        TVarType type;
        const char *name;
    } names[] = {
        {varEmpty, "Empty"},       {varNull, "Null"},          {varSmallint, "Smallint"},
        {varCurrency, "Currency"}, {varOleStr, "OleStr"},      {varLongWord, "LongWord"},
        {varString, "String"},     {varUString, "UnicodeString"}, {varArray | varByte, "Array Byte"},
        {varByRef | varVariant, "ByRef Variant"}, {0x0FFF, "$0FFF"},
    };
    for (const auto &n : names) EXPECT_EQ(toUtf8(varTypeAsText(n.type)), n.name);
}

// ---- values, copies and references ----------------------------------------------------------

TEST(VariantValues, TextIsCopiedOnWrite) {
    // b shares a's text until stringPutChar writes to b. Then only b changes: position 2 (counting
    // from 1) is replaced by "xy", giving "axyc".
    Variant a = S(u"abc");
    Variant b = a;
    b.stringPutChar(2, S(u"xy"));
    EXPECT_EQ(a.rawString(), u"abc");
    EXPECT_EQ(b.rawString(), u"axyc");
    // Self-assignment must not release the shared text before copying it, or a would read freed
    // text.
    a = a; // self-assignment keeps the body alive
    EXPECT_EQ(a.rawString(), u"abc");
    // A moved-from variant is left Empty and keeps no text.
    Variant moved = std::move(a);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(moved.rawString(), u"abc");
}

// stringChar counts from 1 and gives empty text for position 0 or past the end. stringPutChar
// appends when the position is past the end, inserts a non-text value's text, and throws for a
// non-text variant.
TEST(VariantValues, StringElements) {
    const Variant s = S(u"abc");
    EXPECT_EQ(describe(s.stringChar(2)), "UnicodeString:b");
    EXPECT_EQ(describe(s.stringChar(5)), "UnicodeString:");
    EXPECT_EQ(describe(s.stringChar(0)), "UnicodeString:");
    Variant t = s;
    t.stringPutChar(5, S(u"x")); // past the end: appended
    EXPECT_EQ(t.rawString(), u"abcx");
    t.stringPutChar(1, I64(9)); // the value's text replaces the character
    EXPECT_EQ(t.rawString(), u"9bcx");
    Variant n = I64(1);
    EXPECT_THROW(n.stringPutChar(1, S(u"x")), EVariantInvalidOpError);
}

// byRef points at a variant without following it, so a reference to a reference stays two levels
// deep and deref moves one level. byRefFinal follows the whole chain to the last non-reference.
// Writes through deref land in that target, and conversions on ref1 see the new value.
TEST(VariantValues, ReferencesFollowOneLevelAndMakeFinal) {
    Variant target = I64(1);
    Variant ref1 = Variant::byRef(&target);
    Variant ref2 = Variant::byRef(&ref1);
    EXPECT_EQ(ref1.type(), varByRef | varVariant);
    EXPECT_EQ(&ref1.deref(), &target);
    EXPECT_EQ(&ref2.deref(), &ref1); // one level only
    Variant final = Variant::byRefFinal(&ref2);
    EXPECT_EQ(final.refTarget(), &target);
    final.deref() = I64(5); // a write-through store
    EXPECT_EQ(target.toInt64(), 5);
    EXPECT_EQ(ref1.toInt64(), 5); // conversions follow one reference
}

// Counts its own destructions through an int that must outlive every CountedInterface.
class CountedInterface : public VariantInterface {
public:
    explicit CountedInterface(int &deaths) : deaths_(deaths) {}
    ~CountedInterface() override { ++deaths_; }

private:
    int &deaths_;
};

// a, b and c share one interface. Clearing a leaves it alive while b and c hold it, and leaving
// the scope drops the last holders, so the destructor runs exactly once. A null interface yields
// Empty rather than a Dispatch with no object.
TEST(VariantValues, InterfacesAreReleasedOnce) {
    int deaths = 0;
    {
        Variant a = Variant::fromInterface(new CountedInterface(deaths), true);
        EXPECT_EQ(a.type(), varDispatch);
        Variant b = a;
        Variant c;
        c = b;
        a.clear();
        EXPECT_EQ(deaths, 0);
        EXPECT_NE(c.rawInterface(), nullptr);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(Variant::fromInterface(nullptr, false).isEmpty());
}

} // namespace
} // namespace tarn
