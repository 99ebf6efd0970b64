/*
 * Checks the string routines: case mapping, comparison, trimming, identifier checks, Copy, Pos,
 * Length, Chr and Ord. It also checks that Delete and Insert write into their variable argument,
 * that text arguments refuse Null, and that the Ansi routines follow the pinned locale. The plain
 * UpperCase, LowerCase and CompareText touch only ASCII letters; the Ansi variants apply the
 * locale's rules, such as ß becoming SS or the Turkish dotted I.
 */
#include "scripting/libs/sys_strings.h"
#include "syslib_test_support.h"

namespace tarn::test {
namespace {

using namespace tarn::syslib;

TEST(SysStrings, RoutinesGiveTheirResults) {
    PinnedSettings pin(FormatSettings::Classic());
    // CompareStr returns the difference of the first differing code units ('B' - 'a'), or else the
    // difference in length ("abc" vs "ab" gives 1). Copy treats index 0 as 1 and clips the count
    // at the end. Trim removes codes 0 to 32, including NUL, but keeps U+00A0. Chr keeps the low
    // 16 bits, so 0x10041 gives 'A'. Ord of a real is 0. Counts from 2^31 upward become Int64.
    runValueCases({
        {"UpperCase ASCII only", [] { return UpperCase(str(u"abc ä z")); }, str(u"ABC ä Z")},
        {"UpperCase of a number", [] { return UpperCase(i32(12)); }, str(u"12")},
        {"LowerCase ASCII only", [] { return LowerCase(str(u"ABC Ä")); }, str(u"abc Ä")},
        {"CompareStr less", [] { return CompareStr(str(u"a"), str(u"b")); }, i32(-1)},
        {"CompareStr case counts", [] { return CompareStr(str(u"B"), str(u"a")); }, i32(u'B' - u'a')},
        {"CompareStr longer", [] { return CompareStr(str(u"abc"), str(u"ab")); }, i32(1)},
        {"CompareStr equal", [] { return CompareStr(str(u"x"), str(u"x")); }, i32(0)},
        {"CompareText ignores ASCII case", [] { return CompareText(str(u"HeLLo"), str(u"hello")); }, i32(0)},
        {"CompareText difference", [] { return CompareText(str(u"ABC"), str(u"abd")); }, i32(-1)},
        {"CompareText keeps non-ASCII case", [] { return CompareText(str(u"Ä"), str(u"ä")); }, i32(u'Ä' - u'ä')},
        {"AnsiUpperCase all alphabets", [] { return AnsiUpperCase(str(u"äöü straße αβ")); }, str(u"ÄÖÜ STRASSE ΑΒ")},
        {"AnsiLowerCase", [] { return AnsiLowerCase(str(u"ÄÖÜ ΑΒ")); }, str(u"äöü αβ")},
        {"Trim codes 0..32", [] { return Trim(Variant(UString(u"\0\t x y \r\n", 9))); }, str(u"x y")},
        {"Trim keeps other blanks", [] { return Trim(str(u"\u00A0x")); }, str(u"\u00A0x")},
        {"TrimLeft", [] { return TrimLeft(str(u"  x  ")); }, str(u"x  ")},
        {"TrimRight", [] { return TrimRight(str(u"  x  ")); }, str(u"  x")},
        {"Trim of blanks only", [] { return Trim(str(u"   ")); }, str(u"")},
        {"IsValidIdent", [] { return IsValidIdent(str(u"_a1")); }, Variant(true)},
        {"IsValidIdent digit first", [] { return IsValidIdent(str(u"1a")); }, Variant(false)},
        {"IsValidIdent dot", [] { return IsValidIdent(str(u"a.b")); }, Variant(false)},
        {"IsValidIdent empty", [] { return IsValidIdent(str(u"")); }, Variant(false)},
        {"Copy clipped", [] { return Copy(str(u"abcdef"), i32(3), i32(100)); }, str(u"cdef")},
        {"Copy beyond end", [] { return Copy(str(u"abc"), i32(5), i32(1)); }, str(u"")},
        {"Copy index 0 reads from the start", [] { return Copy(str(u"abc"), i32(0), i32(2)); }, str(u"ab")},
        {"Copy negative count", [] { return Copy(str(u"abc"), i32(2), i32(-1)); }, str(u"")},
        {"Copy index as text", [] { return Copy(str(u"abc"), str(u"2"), i32(1)); }, str(u"b")},
        {"Pos absent", [] { return Pos(str(u"x"), str(u"abc")); }, i32(0)},
        {"Pos first occurrence", [] { return Pos(str(u"bc"), str(u"abcabc")); }, i32(2)},
        {"Pos of empty text", [] { return Pos(str(u""), str(u"abc")); }, i32(0)},
        {"Length of text", [] { return Length(str(u"中文ab")); }, i32(4)},
        {"Length of a number", [] { return Length(i32(12345)); }, i32(5)},
        {"Length of a real", [] { return Length(Variant(2.5)); }, i32(3)},
        // Length, Pos and BytesLength of texts of 2^31 characters or more: the true count.
        {"Count at the Integer limit", [] { return CountValue(std::size_t(INT32_MAX)); }, i32(INT32_MAX)},
        {"Count past the Integer limit", [] { return CountValue(std::size_t(1) << 31); }, i64(std::int64_t(1) << 31)},
        {"Chr", [] { return Chr(i64(65)); }, str(u"A")},
        {"Chr keeps 16 bits", [] { return Chr(i32(0x10041)); }, str(u"A")},
        {"Chr CJK", [] { return Chr(i32(0x4E2D)); }, str(u"中")},
        {"Ord empty", [] { return Ord(str(u"")); }, i64(0)},
        {"Ord text", [] { return Ord(str(u"AB")); }, i64(65)},
        {"Ord integer", [] { return Ord(i32(-7)); }, i64(-7)},
        {"Ord Int64", [] { return Ord(i64(std::int64_t(1) << 40)); }, i64(std::int64_t(1) << 40)},
        {"Ord Boolean", [] { return Ord(Variant(true)); }, i64(1)},
        {"Ord real", [] { return Ord(Variant(2.0)); }, i64(0)},
    });
}

TEST(SysStrings, DeleteAndInsertWriteBack) {
    struct Case {
        const char *name;
        const char16_t *start;
        std::function<void(Variant &)> op;
        const char16_t *after;
    };
    const std::vector<Case> cases = {
        {"Delete middle", u"abcd", [](Variant &s) { Delete(s, i32(2), i32(2)); }, u"ad"},
        {"Delete clipped", u"abcd", [](Variant &s) { Delete(s, i32(3), i32(100)); }, u"ab"},
        {"Delete beyond end", u"abcd", [](Variant &s) { Delete(s, i32(5), i32(1)); }, u"abcd"},
        {"Delete index 0", u"abcd", [](Variant &s) { Delete(s, i32(0), i32(2)); }, u"abcd"},
        {"Delete count 0", u"abcd", [](Variant &s) { Delete(s, i32(1), i32(0)); }, u"abcd"},
        {"Insert middle", u"ad", [](Variant &s) { Insert(str(u"XY"), s, i32(2)); }, u"aXYd"},
        {"Insert beyond end appends", u"ad", [](Variant &s) { Insert(str(u"XY"), s, i32(50)); }, u"adXY"},
        {"Insert before start prepends", u"ad", [](Variant &s) { Insert(str(u"XY"), s, i32(-3)); }, u"XYad"},
        {"Insert at end", u"ad", [](Variant &s) { Insert(str(u"!"), s, i32(3)); }, u"ad!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh variable, because the operation writes into it.
        Variant s(c.start);
        c.op(s);
        expectSame(s, str(c.after));
    }
}

TEST(SysStrings, TextArgumentsRefuseNullAndArrays) {
    const Variant null = Variant::null();
    // Null is refused by every text argument, including the searched text of Pos.
    expectError([&] { UpperCase(null); }, kNullToText);
    expectError([&] { AnsiLowerCase(null); }, kNullToText);
    expectError([&] { Copy(null, i32(1), i32(1)); }, kNullToText);
    expectError([&] { Pos(str(u"a"), null); }, kNullToText);
    // Byte streams have their own length routine; Length takes text.
    expectError([] { Length(Variant::fromBytes(TBytes{1, 2})); },
                u"Could not convert variant of type (Array Byte) into type (UnicodeString)");
    // Empty is the empty text, not a failure.
    expectSame(UpperCase(Variant()), str(u""));
}

TEST(SysStrings, AnsiComparisonFollowsTheLocale) {
    struct Case {
        const char16_t *a;
        const char16_t *b;
        int str; // AnsiCompareStr
        int text; // AnsiCompareText
    };
    {
        // The en_US settings give linguistic order: case is a tie-breaker in AnsiCompareStr and is
        // ignored by AnsiCompareText.
        FormatSettings en = FormatSettings::FromLocaleName(u"en_US");
        // Stops the test if the locale name is not kept in the settings built for it.
        ASSERT_EQ(en.LocaleName, u"en_US");
        PinnedSettings pin(en);
        for (const Case &c : std::vector<Case>{
                 {u"a", u"B", -1, -1},   // linguistic: a before B, although 'a' > 'B' as code units
                 {u"a", u"A", -1, 0},    // lower case first when case counts
                 {u"ä", u"b", -1, -1},   // ä sorts with a
                 {u"abc", u"abc", 0, 0},
                 {u"Zeta", u"alpha", 1, 1},
             }) {
            SCOPED_TRACE(toUtf8(UString(c.a) + u" / " + c.b));
            expectSame(AnsiCompareStr(str(c.a), str(c.b)), i32(c.str));
            expectSame(AnsiCompareText(str(c.a), str(c.b)), i32(c.text));
        }
    }
    {
        PinnedSettings pin(FormatSettings::Classic());
        // Without collation rules the order is that of the code units.
        expectSame(AnsiCompareStr(str(u"a"), str(u"B")), i32(1));
        expectSame(AnsiCompareText(str(u"a"), str(u"B")), i32(-1));
    }
}

TEST(SysStrings, AnsiCaseUsesTheLocaleRules) {
    PinnedSettings pin(FormatSettings::FromLocaleName(u"tr_TR"));
    // Turkish maps i to dotted capital I.
    expectSame(AnsiUpperCase(str(u"i")), str(u"\u0130"));
    // Under the same Turkish settings, the plain UpperCase still maps only ASCII.
    expectSame(UpperCase(str(u"i")), str(u"I"));
}

} // namespace
} // namespace tarn::test
