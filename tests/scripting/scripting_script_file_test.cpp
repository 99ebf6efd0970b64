// Script files: encoding detection and memory, line-break shape, the "Script" folder.
#include "codec/ansi.h"
#include "codec/exception.h"
#include "scripting/script_file.h"
#include "scripting/script_folder.h"
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, and the ANSI code page is fixed to CP936.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CP936 makes the expected ANSI bytes below the same on every host.
        setenv("TARNWICK_ANSI_CODEPAGE", "CP936", 1);
        char pattern[] = "/tmp/tarn_script_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// Takes ints so byte lists can mix character literals and hex values.
TBytes bytesOf(std::initializer_list<int> values) {
    TBytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// a is taken by value, so the result is a new vector and the constants stay unchanged.
TBytes concat(TBytes a, const TBytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TBytes ascii(const std::string &s) { return TBytes(s.begin(), s.end()); }

const TBytes kUtf8Mark = bytesOf({0xEF, 0xBB, 0xBF});
const TBytes kLEMark = bytesOf({0xFF, 0xFE});
const TBytes kBEMark = bytesOf({0xFE, 0xFF});

// One round-trip case: the file bytes, the text they load to, and the encoding that must be
// detected.
struct RoundTrip {
    const char *name;
    TBytes file;
    UString text;
    ScriptEncoding encoding;
};

// Loading a file and saving the text unchanged writes the very same bytes.
TEST_F(ScriptFileTest, LoadThenSaveGivesTheSameBytes) {
    // A mark decides the encoding. Without one, valid UTF-8 holding non-ASCII bytes is Utf8NoMark.
    // Anything else is Ansi, including pure ASCII, an empty file and invalid sequences such as the
    // overlong form.
    const std::vector<RoundTrip> cases = {
        {"utf8 mark, CR LF, final break", concat(kUtf8Mark, bytesOf({'a', 0xE4, 0xB8, 0xAD, '\r', '\n', 'b', '\r', '\n'})),
         u"a中\r\nb\r\n", ScriptEncoding::Utf8},
        {"utf8 mark, LF, no final break", concat(kUtf8Mark, ascii("x := 1;\ny := 2;")), u"x := 1;\ny := 2;",
         ScriptEncoding::Utf8},
        {"utf8 mark only", kUtf8Mark, u"", ScriptEncoding::Utf8},
        {"utf16 LE mark, CR LF, surrogate pair",
         concat(kLEMark, bytesOf({'a', 0, 0x3D, 0xD8, 0x00, 0xDE, '\r', 0, '\n', 0, 'b', 0})), u"a\U0001F600\r\nb",
         ScriptEncoding::Utf16LE},
        {"utf16 BE mark, CR only, final break", concat(kBEMark, bytesOf({0x4E, 0x2D, 0, '\r', 0, 'b', 0, '\r'})),
         u"中\rb\r", ScriptEncoding::Utf16BE},
        {"ansi Chinese, CR LF, final break", bytesOf({0xD6, 0xD0, 0xCE, 0xC4, '\r', '\n', '/', '/', '\r', '\n'}),
         u"中文\r\n//\r\n", ScriptEncoding::Ansi},
        {"utf8 without mark, LF, final break", bytesOf({'/', '/', 0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87, '\n'}),
         u"//中文\n", ScriptEncoding::Utf8NoMark},
        {"overlong form is not utf8", bytesOf({'a', 0xC1, 0x81, '\r', '\n'}), u"a\u7FB4\r\n",
         ScriptEncoding::Ansi},
        {"ansi, LF, no final break", ascii("begin\nend;"), u"begin\nend;", ScriptEncoding::Ansi},
        {"ansi, one line without break", ascii("end."), u"end.", ScriptEncoding::Ansi},
        {"empty file", TBytes(), u"", ScriptEncoding::Ansi},
        {"blank lines at the end", ascii("a\r\n\r\n\r\n"), u"a\r\n\r\n\r\n", ScriptEncoding::Ansi},
    };
    // A new format object per case keeps one case's remembered encoding out of the next.
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path("in"), c.file);
        ScriptFileFormat format;
        EXPECT_EQ(format.load(path("in")), c.text);
        EXPECT_EQ(format.encoding(), c.encoding);
        format.save(path("out"), c.text);
        // Saving the loaded text must reproduce the mark, the breaks and whether a final break is
        // present.
        EXPECT_EQ(readFileBytes(path("out")), c.file);
    }
}

// The shape is that of the text last put in, whatever breaks the edited text holds.
TEST_F(ScriptFileTest, SaveUsesTheBreaksOfTheTextLastPutIn) {
    struct Case {
        const char *name;
        UString putIn;
        UString edited;
        std::string saved;
    };
    // LF-only input saves with LF and CR-only input with CR; mixed or no breaks give CR LF.
    // Whether there is a final break also follows the text put in. For example, "a\nb\n" put in
    // and "a\r\nb\r\nc" edited saves "a\nb\nc\n".
    const std::vector<Case> cases = {
        {"LF text, CR LF typed", u"a\nb\n", u"a\r\nb\r\nc", "a\nb\nc\n"},
        {"CR text, LF typed", u"a\rb", u"a\nb\nc\n", "a\rb\rc"},
        {"mixed breaks give CR LF", u"a\nb\r\nc\r", u"a\nb\r\nc\r", "a\r\nb\r\nc\r\n"},
        {"no break at all gives CR LF", u"a", u"a\nb", "a\r\nb"},
        {"empty text stays empty", u"", u"", ""},
        {"template, edited with LF", Template_Receive(), u"x\ny\n", "x\r\ny\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFileFormat format;
        // textPut records the shape without touching any file.
        format.textPut(c.putIn);
        format.save(path("out"), c.edited);
        EXPECT_EQ(readFileBytes(path("out")), ascii(c.saved));
    }
}

TEST(ScriptLines, SplitLikeTheEditorsLineList) {
    using Lines = std::vector<UString>;
    // CR LF, a lone LF and a lone CR each end a line. A final break adds no empty line, and "\n\r"
    // counts as two breaks.
    EXPECT_EQ(splitScriptLines(u""), Lines{});
    EXPECT_EQ(splitScriptLines(u"a\r\nb\r\n"), (Lines{u"a", u"b"}));
    EXPECT_EQ(splitScriptLines(u"a\r\nb"), (Lines{u"a", u"b"}));
    EXPECT_EQ(splitScriptLines(u"a\n\rb\r"), (Lines{u"a", u"", u"b"}));
    EXPECT_EQ(splitScriptLines(u"\r\n"), (Lines{u""}));
    EXPECT_EQ(splitScriptLines(u"a\r\n\r\n"), (Lines{u"a", u""}));
    EXPECT_EQ(splitScriptLines(Template_Receive()).size(), 46u);
}

// With nothing loaded, the format defaults to ANSI with no mark.
TEST_F(ScriptFileTest, NothingLoadedSavesAnsiWithoutMark) {
    ScriptFileFormat format;
    format.textPut(Template_Receive());
    format.save(path("Script_Tarnco"), Template_Receive());
    const TBytes saved = readFileBytes(path("Script_Tarnco"));
    EXPECT_EQ(saved, ansiEncode(Template_Receive()));
    // "//处理" in GBK: no mark, two bytes per Chinese character.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(TBytes(saved.begin(), saved.begin() + 4), bytesOf({'/', '/', 0xB4, 0xA6}));
    EXPECT_EQ(format.encoding(), ScriptEncoding::Ansi);
}

TEST_F(ScriptFileTest, RememberedEncodingIsUsedForLaterSaves) {
    // A UTF-16 LE file sets the encoding that later saves use.
    writeFileBytes(path("u16.srt"), concat(kLEMark, bytesOf({'a', 0, '\n', 0})));
    ScriptFileFormat format;
    format.load(path("u16.srt"));
    format.save(path("new.srt"), u"\u4E2D\n");
    // U+4E2D in little-endian order is 2D 4E, written after the LE mark.
    EXPECT_EQ(readFileBytes(path("new.srt")), concat(kLEMark, bytesOf({0x2D, 0x4E, '\n', 0})));

    // Loading an ANSI file afterwards switches back to ANSI without a mark.
    writeFileBytes(path("ansi.txt"), ascii("x\r\n"));
    // Loading a file with no mark and only ASCII switches the encoding back to Ansi.
    format.load(path("ansi.txt"));
    format.save(path("new.txt"), u"\u4E2D\r\n");
    EXPECT_EQ(readFileBytes(path("new.txt")), bytesOf({0xD6, 0xD0, '\r', '\n'}));
}

// Characters outside the code page would turn into "?"; the file is written as UTF-8 with
// its mark instead, and later saves stay UTF-8.
TEST_F(ScriptFileTest, TextTheCodePageCannotHoldIsSavedAsUtf8) {
    ScriptFileFormat format;
    format.textPut(u"a\r\n");
    const UString text = u"s := '\U0001F600';\r\n";
    // The emoji cannot be held by CP936, so the file gets a UTF-8 mark and the encoding turns into
    // Utf8 for later saves.
    format.save(path("out"), text);
    EXPECT_EQ(readFileBytes(path("out")),
              concat(kUtf8Mark, bytesOf({'s', ' ', ':', '=', ' ', '\'', 0xF0, 0x9F, 0x98, 0x80, '\'', ';', '\r', '\n'})));
    EXPECT_EQ(format.encoding(), ScriptEncoding::Utf8);

    // A fresh reader detects the mark and gets the same text back.
    ScriptFileFormat reader;
    EXPECT_EQ(reader.load(path("out")), text);
    // A literal "?" is representable and stays ANSI.
    EXPECT_TRUE(fitsAnsi(u"'?' 中文"));
}

TEST_F(ScriptFileTest, FailuresNameTheFileAndChangeNothing) {
    writeFileBytes(path("u8"), concat(kUtf8Mark, ascii("a\n")));
    ScriptFileFormat format;
    format.load(path("u8"));

    // A failed load throws an Exception whose message names the file.
    try {
        format.load(path("missing.srt"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_NE(toUtf8(e.message()).find("Cannot open file \"" + path("missing.srt") + "\""), std::string::npos)
            << e.what();
    }
    // The encoding and shape from the last successful load are kept.
    EXPECT_EQ(format.encoding(), ScriptEncoding::Utf8);
    EXPECT_EQ(format.shape().lineBreak, LineBreakStyle::Lf);

    // Saving below a missing folder and saving onto a folder path both throw and change nothing.
    EXPECT_THROW(format.save(path("no/such/dir/x.srt"), u"a"), Exception);
    EXPECT_THROW(format.save(dir_.string(), u"a"), Exception);
    EXPECT_EQ(format.encoding(), ScriptEncoding::Utf8);
}

TEST_F(ScriptFileTest, ExistingFileIsReplaced) {
    writeFileBytes(path("old.srt"), ascii("a much longer old content\r\n"));
    ScriptFileFormat format;
    format.textPut(u"new\r\n");
    // The shorter new content replaces the whole old file and leaves no old bytes after it.
    format.save(path("old.srt"), u"new\r\n");
    EXPECT_EQ(readFileBytes(path("old.srt")), ascii("new\r\n"));
}

TEST_F(ScriptFileTest, ScriptFolderBelowTheProgramFolder) {
    const std::string program = dir_.string() + "/";
    // "Script" is appended to the program folder, with or without a trailing separator.
    EXPECT_EQ(scriptFolder(program), program + "Script");
    EXPECT_EQ(scriptFolder(dir_.string()), program + "Script");
    EXPECT_STREQ(kProposedScriptName, "Script_Tarnco");

    // Missing: not created, the dialog chooses.
    EXPECT_EQ(scriptDialogFolder(program), "");
    EXPECT_FALSE(fs::exists(program + "Script"));
    // A file of that name is no folder either.
    writeFileBytes(program + "Script", ascii("x"));
    // A plain file named Script also gives an empty dialog folder.
    EXPECT_EQ(scriptDialogFolder(program), "");
    fs::remove(program + "Script");
    fs::create_directory(program + "Script");
    EXPECT_EQ(scriptDialogFolder(program), program + "Script");
}

} // namespace
} // namespace tarn
