// Text <-> bytes in the three encodings, and the hex operations built on them.
#include "codec/ansi.h"
#include "codec/encoding_error.h"
#include "codec/hex_codec.h"
#include "codec/unicode_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tarn {
namespace {

// Both the UTF-16 and the UTF-8 decoders must report exactly this message.
const UString kNoMapping = u"No mapping for the Unicode character exists in the target multi-byte code page";

// Runs each test with a known code page and puts the environment back afterwards.
class TextEncoding : public ::testing::Test {
protected:
    // Unsetting the variable makes ansiCodePage fall back to its default, so results do not depend
    // on the machine's environment.
    void SetUp() override {
        if (const char *v = std::getenv("TARNWICK_ANSI_CODEPAGE")) saved_ = v;
        ::unsetenv("TARNWICK_ANSI_CODEPAGE");
    }
    // Puts back the value saved in SetUp, or leaves the variable unset if there was none.
    void TearDown() override {
        if (saved_) ::setenv("TARNWICK_ANSI_CODEPAGE", saved_->c_str(), 1);
        else ::unsetenv("TARNWICK_ANSI_CODEPAGE");
    }
    // The setting is overwritten in place and is read again by the next encode or decode, as the
    // switch between code pages shows.
    static void useCodePage(const char *name) { ::setenv("TARNWICK_ANSI_CODEPAGE", name, 1); }

private:
    // Empty when the variable was unset at SetUp, so TearDown can tell "absent" from a saved
    // value.
    std::optional<std::string> saved_;
};

// Passes only if f throws EEncodingError with the kNoMapping message; no throw records a failure,
// and any other exception escapes and fails the test.
template <class F>
void expectEncodingError(F f) {
    try {
        f();
        ADD_FAILURE() << "no EEncodingError";
    } catch (const EEncodingError &e) {
        EXPECT_EQ(e.message(), kNoMapping);
    }
}

// With the environment cleared, the code page must be CP936, and the same bytes must decode back
// to the same text.
TEST_F(TextEncoding, AnsiDefaultsToGbk) {
    EXPECT_EQ(ansiCodePage(), "CP936");
    const TBytes gbk = {0xD6, 0xD0, 0xCE, 0xC4, 0x41, 0x80};
    EXPECT_EQ(ansiEncode(u"中文A€"), gbk);
    EXPECT_EQ(ansiDecode(gbk), u"中文A€");
    // The full round trip the composer and the monitor perform.
    EXPECT_EQ(ToHexStr_ANSI(u"中文"), u"D6 D0 CE C4 ");
    // Text to hex string and back must return the original, blanks and ASCII included.
    EXPECT_EQ(HEXStr_To_ANSIStr(ToHexStr_ANSI(u"串口调试 OK")), u"串口调试 OK");
    EXPECT_EQ(ToHexByte_ANSI(u""), TBytes{});
    EXPECT_EQ(HEXStr_To_ANSIStr(u""), u"");
}

// Each character the code page cannot hold becomes one '?': a surrogate pair counts as one
// character, and so does a lone surrogate.
TEST_F(TextEncoding, AnsiEncodeReplacesUnrepresentableCharacters) {
    struct Case {
        const char *name;
        UString text;
        TBytes expected;
    };
    const std::vector<Case> cases = {
        {"Thai letter", u"aกb", {'a', '?', 'b'}},
        {"surrogate pair is one character", u"a😀b", {'a', '?', 'b'}},
        {"lone high surrogate", u"a\xD800" u"b", {'a', '?', 'b'}},
        {"lone surrogate at the end", u"中\xD800", {0xD6, 0xD0, '?'}},
        {"several in a row", u"한한中", {'?', '?', 0xD6, 0xD0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ansiEncode(c.text), c.expected);
    }
}

// Each undecodable byte becomes U+FFFD and decoding goes on. After a bad trail byte the trail byte
// is decoded on its own, which is why the blank survives.
TEST_F(TextEncoding, AnsiDecodeKeepsEverythingAfterABadByte) {
    struct Case {
        const char *name;
        TBytes bytes;
        UString expected;
    };
    const std::vector<Case> cases = {
        {"undecodable byte", {0x41, 0xFF, 0x42}, u"A\uFFFDB"},
        {"bad trail byte resumes at it", {0x81, 0x20, 0xD6, 0xD0}, u"\uFFFD 中"},
        {"truncated final sequence", {0x41, 0xD6}, u"A\uFFFD"},
        {"only a truncated sequence", {0xD6}, u"\uFFFD"},
        {"zero bytes become NUL", {0x41, 0x00, 0x42}, UString(u"A\0B", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ansiDecode(c.bytes), c.expected);
    }
}

// An unknown code-page name must make both encoding and decoding throw Exception, not fall back
// silently.
TEST_F(TextEncoding, AnsiCodePageComesFromTheEnvironment) {
    useCodePage("CP1252");
    EXPECT_EQ(ansiEncode(u"é€中"), (TBytes{0xE9, 0x80, '?'}));
    EXPECT_EQ(ansiDecode(TBytes{0xE9, 0x80}), u"é€");
    useCodePage("CP936"); // switching back reopens the converters
    EXPECT_EQ(ansiEncode(u"中"), (TBytes{0xD6, 0xD0}));
    useCodePage("NO-SUCH-CODEPAGE");
    EXPECT_THROW(ansiEncode(u"a"), Exception);
    EXPECT_THROW(ansiDecode(TBytes{0x41}), Exception);
}

// Each UTF-16 code unit becomes two bytes, low byte first; the emoji's surrogate pair takes four.
TEST_F(TextEncoding, UnicodeIsUtf16LittleEndian) {
    EXPECT_EQ(ToHexStr_Unicode(u"AB"), u"41 00 42 00 ");
    EXPECT_EQ(ToHexByte_Unicode(u"中😀"), (TBytes{0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(HEXStr_To_UnicodeStr(u"2D 4E 3D D8 00 DE"), u"中😀");
    EXPECT_EQ(HEXStr_To_UnicodeStr(u"41 00 42"), u"A") << "odd final byte ignored";
    EXPECT_EQ(HEXStr_To_UnicodeStr(u""), u"");
    // Two zero bytes decode to one NUL code unit, not to an empty string.
    EXPECT_EQ(HEXStr_To_UnicodeStr(u"00 00"), UString(1, u'\0'));
    // A single byte with no complete code unit raises the encoding error, while a trailing odd
    // byte after complete units is dropped.
    expectEncodingError([] { HEXStr_To_UnicodeStr(u"41"); });
}

// On ASCII the ANSI and UTF-8 paths agree; a lone surrogate becomes EF BF BD in UTF-8 rather than
// the '?' of ansiEncode.
TEST_F(TextEncoding, Utf8EncodesStandardUtf8) {
    EXPECT_EQ(ToHexStr_UTF8(u"AB"), u"41 42 ");
    EXPECT_EQ(ToHexStr_ANSI(u"AB"), u"41 42 ");
    EXPECT_EQ(ToHexStr_UTF8(u"é中😀"), u"C3 A9 E4 B8 AD F0 9F 98 80 ");
    EXPECT_EQ(ToHexByte_UTF8(u"a\xDC00"), (TBytes{'a', 0xEF, 0xBF, 0xBD})) << "lone surrogate as U+FFFD";
}

// Unlike ansiDecode, any malformed, overlong, surrogate, out-of-range or truncated sequence throws
// instead of being replaced.
TEST_F(TextEncoding, Utf8DecodeIsStrict) {
    struct Case {
        const char *name;
        UString hex;
        std::optional<UString> expected; // nullopt: the encoding error
    };
    const std::vector<Case> cases = {
        {"ascii", u"41 42", u"AB"},
        {"two, three and four bytes", u"C3 A9 E4 B8 AD F0 9F 98 80", u"é中😀"},
        {"limits", u"7F C2 80 EF BF BF F4 8F BF BF", u"\x7F\x80\xFFFF\xDBFF\xDFFF"},
        {"NUL stays", u"00 41", UString(u"\0A", 2)},
        {"empty", u"", u""},
        {"lone lead byte", u"C3", std::nullopt},
        {"invalid byte after valid text", u"41 42 FF", std::nullopt},
        {"lone continuation byte", u"80", std::nullopt},
        {"overlong two-byte", u"C0 AF", std::nullopt},
        {"overlong three-byte", u"E0 80 AF", std::nullopt},
        {"overlong four-byte", u"F0 80 80 AF", std::nullopt},
        {"encoded surrogate", u"ED A0 80", std::nullopt},
        {"beyond U+10FFFF", u"F4 90 80 80", std::nullopt},
        {"F5 lead", u"F5 80 80 80", std::nullopt},
        {"truncated three-byte at the end", u"41 E4 B8", std::nullopt},
        {"bad continuation in the middle", u"E4 41 AD 42", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a value expects that decoded text; an empty optional expects the kNoMapping
        // error.
        if (c.expected) EXPECT_EQ(HEXStr_To_UTF8Str(c.hex), *c.expected);
        else expectEncodingError([&] { HEXStr_To_UTF8Str(c.hex); });
    }
}

} // namespace
} // namespace tarn
