// Hex formatting and parsing: ToHex_BYTE, Bytes_To_HEXStr, strToHEXByte, Is_HEXChar, Is_HEXText.
#include "codec/hex_codec.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tarn {
namespace {

// Builds n bytes counting up from first; the element type is uint8_t, so the values wrap to 0
// after 255 (iota(1500) repeats 0..255).
TBytes iota(size_t n, std::uint8_t first = 0) {
    TBytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

// Reference text built the slow, obvious way: one line per `cols` bytes.
UString hexLine(const TBytes &b, size_t from, size_t to, UStringView delim) {
    // Upper-case digit table indexed by nibble: the high nibble comes first, so 0x9A gives '9'
    // then 'A'.
    static const char16_t d[] = u"0123456789ABCDEF";
    UString s;
    for (size_t i = from; i < to; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
        // The delimiter follows every byte, the last included, so a reference line for a final
        // ToHex_BYTE line must be cut with substr.
        s += delim;
    }
    return s;
}

// Restores G_BCount whatever a test sets it to.
class HexCodec : public ::testing::Test {
protected:
    // G_BCount is global state read by ToHex_BYTE; restoring 16 after each test keeps one case's
    // column count from leaking into later tests.
    void TearDown() override { G_BCount = 16; }
};

TEST_F(HexCodec, ToHexByteLinesFollowGBCount) {
    struct Case {
        const char *name;
        std::uint16_t columns;
        TBytes bytes;
        std::uint8_t bcount;
        UString delim;
        UString expected;
    };
    const TBytes b16 = iota(16), b32 = iota(32);
    // 16 bytes at three characters each ("00 "), so line0 is 48 characters long and ends in a
    // blank.
    const UString line0 = hexLine(b16, 0, 16, u" ");
    // The cases show the rule: a single line keeps its trailing delimiter, but once lines break,
    // the last line loses the final character of the delimiter. The "two full lines" case trims
    // the 48-character second line to 47. An empty delimiter has nothing to lose.
    const std::vector<Case> cases = {
        {"empty stream", 16, {}, 16, u" ", u""},
        {"three bytes keep the trailing blank", 16, {1, 2, 3}, 16, u" ", u"01 02 03 "},
        {"exactly one line keeps delimiter, no break", 16, iota(16), 16, u" ", line0},
        {"C+1: last line one byte, no delimiter", 16, iota(17), 16, u" ", line0 + u"\r\n10"},
        {"two full lines", 16, iota(32), 16, u" ", line0 + u"\r\n" + hexLine(b32, 16, 32, u" ").substr(0, 47)},
        {"G_BCount 8 splits 16 bytes", 8, iota(16), 16, u" ",
         u"00 01 02 03 04 05 06 07 \r\n08 09 0A 0B 0C 0D 0E 0F"},
        {"BCount argument has no effect", 8, iota(16), 4, u" ",
         u"00 01 02 03 04 05 06 07 \r\n08 09 0A 0B 0C 0D 0E 0F"},
        {"long delimiter loses only its last char", 2, iota(3), 16, u", ", u"00, 01, \r\n02,"},
        {"long delimiter, multiple of C", 2, iota(4), 16, u", ", u"00, 01, \r\n02, 03,"},
        {"empty delimiter keeps every digit", 2, iota(3), 16, u"", u"0001\r\n02"},
        {"empty delimiter, multiple of C", 2, iota(4), 16, u"", u"0001\r\n0203"},
        {"G_BCount 0 means one unbroken line", 0, iota(20), 16, u" ", hexLine(iota(20), 0, 20, u" ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // G_BCount gives the column count, while bcount is passed as the argument to show that it
        // has no effect.
        G_BCount = c.columns;
        EXPECT_EQ(ToHex_BYTE(c.bytes, c.bcount, c.delim), c.expected);
    }
}

TEST_F(HexCodec, ToHexByteWideColumnsAndLongStreams) {
    // 1000 columns, 1500 bytes: two lines, the first of 1000 bytes.
    G_BCount = 1000;
    const TBytes b = iota(1500);
    const UString s = ToHex_BYTE(b, 16, u" ");
    // The second line holds 500 bytes, or 1500 characters; keeping 499 * 3 + 2 = 1499 drops only
    // its trailing blank.
    EXPECT_EQ(s, hexLine(b, 0, 1000, u" ") + u"\r\n" + hexLine(b, 1000, 1500, u" ").substr(0, 499 * 3 + 2));

    // A stream of more than 65535 lines: the line count must not wrap.
    G_BCount = 8;
    // 560003 bytes at 8 per line give 70001 lines and so 70000 breaks, more than a 16-bit counter
    // could hold.
    const TBytes big(8 * 70000 + 3, 0xAB);
    const UString t = ToHex_BYTE(big, 16, u" ");
    EXPECT_EQ(std::count(t.begin(), t.end(), u'\n'), 70000);
    // Three characters per byte, two per CR LF, minus the blank dropped from the end of the last
    // line.
    EXPECT_EQ(t.size(), big.size() * 3 + 70000 * 2 - 1);
    // The last line holds the 3 leftover bytes: CR LF plus "AB AB AB" make the final 10
    // characters.
    EXPECT_EQ(t.substr(t.size() - 10), u"\r\nAB AB AB");
}

// Unlike ToHex_BYTE, every byte keeps its full delimiter, and G_BCount is never consulted.
TEST_F(HexCodec, BytesToHexStrIsFlat) {
    EXPECT_EQ(Bytes_To_HEXStr(TBytes{}, u" "), u"");
    EXPECT_EQ(Bytes_To_HEXStr(TBytes{0x41, 0x42}, u" "), u"41 42 ");
    EXPECT_EQ(Bytes_To_HEXStr(TBytes{0x00, 0xff, 0x9a}, u""), u"00FF9A");
    EXPECT_EQ(Bytes_To_HEXStr(TBytes{0xde, 0xad}, u"--"), u"DE--AD--");
    G_BCount = 1;
    EXPECT_EQ(Bytes_To_HEXStr(iota(3), u" "), u"00 01 02 ") << "no line breaks whatever G_BCount";
}

// Blanks are removed first and the rest is paired, so the result has half the remaining length,
// rounded down. The first pair that is not two hex digits ends the conversion and leaves the rest
// zero; for "41 42\r\n43", 8 characters give 4 bytes, with the last two zero.
TEST(StrToHexByte, Table) {
    struct Case {
        const char *name;
        UString text;
        TBytes expected;
    };
    const std::vector<Case> cases = {
        {"mixed case", u"4a 4B", {0x4A, 0x4B}},
        {"CR LF stops the conversion, rest zero", u"41 42\r\n43", {0x41, 0x42, 0x00, 0x00}},
        {"odd final digit dropped", u"ABC", {0xAB}},
        {"empty text", u"", {}},
        {"only blanks", u"   ", {}},
        {"bad first pair zero-fills", u"zz11", {0x00, 0x00}},
        {"bad second char of a pair", u"1g22", {0x00, 0x00}},
        {"blank inside a pair", u"4 1 f F", {0x41, 0xFF}},
        {"tab is not removed", u"41\t42", {0x41, 0x00}},
        {"all digits", u"0123456789abcdefABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
        {"non-ASCII character stops", u"41\u00E942", {0x41, 0x00}},
        {"fullwidth digits are not hex", u"\uFF14\uFF11", {0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strToHEXByte(c.text), c.expected);
    }
}

// Is_HEXChar accepts upper-case digits and the blank only: each of the 256 byte values is checked
// against that set, so lower-case letters must be rejected.
TEST(IsHexChar, ExactlyTheSeventeenCharacters) {
    const std::string set = "0123456789ABCDEF ";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Is_HEXChar(static_cast<std::uint8_t>(b)), set.find(static_cast<char>(b)) != std::string::npos);
    }
}

// Lower case passes here, and CR LF only as a pair, never a lone CR or LF or LF CR. The digit
// count, ignoring blanks and line breaks, must be even: "aab" fails but "a\r\nb" passes.
TEST(IsHexText, Table) {
    struct Case {
        UString text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {u"aa bb", true},       {u"AABB", true},         {u"aa\r\nbb", true},
        {u"", true},            {u"   ", true},          {u"4 1", true},
        {u"aab", false},        {u"aa\nbb", false},      {u"aa,bb", false},
        {u"aa\rbb", false},     {u"aa\tbb", false},      {u"aa\r\n", true},
        {u"a\r\nb", true},      {u"gg", false},          {u"\u00E9\u00E9", false},
        {u"\u4E2D\u6587", false}, {u"\uFF21\uFF21", false}, {u"aa\n\rbb", false},
    };
    for (const auto &c : cases) {
        // The text is traced as UTF-8 so that a failing non-ASCII case can be read in the output.
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(Is_HEXText(c.text), c.valid);
    }
}

} // namespace
} // namespace tarn
