/*
 * Checks the script file routines against real files in a fresh temporary folder made for each
 * test. Each test either writes through the routines and compares the raw bytes read back with
 * ifstream, or writes raw bytes and reads them through the routines. Every file object that
 * AssignFile returns is owned by files_, so the objects are destroyed and their files closed
 * before TearDown removes the folder. The failure cases compare exact messages, and one also
 * checks an error code.
 */
#include "scripting/libs/sys_errors.h"
#include "scripting/libs/sys_files.h"
#include "scripting/libs/sys_variants.h"
#include "syslib_test_support.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace tarn::test {
namespace {

using namespace tarn::syslib;
namespace fs = std::filesystem;

class SysFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("TARNWICK_ANSI_CODEPAGE"); // the default code page, GBK
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/tarn_syslib_XXXXXX";
        // If the folder cannot be made, ASSERT_NE stops the test before dir_ is set.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The file objects go first, so their destructors close the files while the folder still
        // exists.
        files_.clear();
        fs::remove_all(dir_);
    }

    std::string path(const char *name) const { return (dir_ / name).string(); }

    // F as a script variable holds it: AssignFile stores the reference into F.
    Variant assign(const std::string &file) {
        Variant f;
        // The returned object stays owned here until TearDown or an explicit clear; the Variant
        // only holds the reference that AssignFile stored.
        files_.emplace_back(AssignFile(f, Variant(fromUtf8(file))));
        return f;
    }

    std::string contents(const std::string &file) const {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes, with no line-end translation.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeBytes(const std::string &file, const std::string &bytes) const {
        // The temporary stream flushes and closes at the end of this statement, so the bytes are
        // on disk before the routines open the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path dir_;
    std::vector<std::unique_ptr<TFileClass>> files_;
};

TEST_F(SysFiles, WritesAnsiWithCrLfAndReadsItBack) {
    const std::string name = path("out.txt");
    Variant f = assign(name);
    EXPECT_NE(ObjectAddress(f), nullptr);
    Rewrite(f);
    WriteLn(f, str(u"abc"));
    WriteLn(f, i32(5));
    Write(f, str(u"中文"));
    CloseFile(f);
    // WriteLn ends each line with CR LF and writes the integer 5 as its text. Write adds no line
    // end, and the CJK text comes out as the bytes of the default ANSI code page.
    EXPECT_EQ(contents(name), "abc\r\n5\r\n\xD6\xD0\xCE\xC4");

    // The same F is reopened for reading after CloseFile; it needs no new AssignFile.
    Reset(f);
    expectSame(Eof(f), Variant(false));
    expectSame(ReadLn(f), str(u"abc"));
    expectSame(ReadLn(f), str(u"5"));
    // The last line has no line end but is still returned whole.
    expectSame(ReadLn(f), str(u"中文"));
    expectSame(Eof(f), Variant(true));
    // At the end ReadLn gives the empty text and EOF stays true.
    expectSame(ReadLn(f), str(u""));
    expectSame(Eof(f), Variant(true));
    CloseFile(f);

    // Append starts after the existing bytes. That last line had no line end, so "more" joins it
    // on the same line.
    Append(f);
    WriteLn(f, str(u"more"));
    CloseFile(f);
    EXPECT_EQ(contents(name), "abc\r\n5\r\n\xD6\xD0\xCE\xC4more\r\n");
}

TEST_F(SysFiles, ReadLnAcceptsEveryLineEndAcrossBufferBoundaries) {
    const std::string name = path("in.txt");
    // The CR of the first line is the 128th byte, its LF the first of the next buffer.
    const std::string longLine(127, 'x');
    // The bytes cover every line end: CR LF split at offset 127/128, a lone LF, a lone CR, CR LF,
    // an empty line, and a final "d" with no end.
    writeBytes(name, longLine + "\r\n" + "a\nb\rc\r\n\r\nd");
    Variant f = assign(name);
    Reset(f);
    std::vector<UString> lines;
    while (!Eof(f).rawBoolean()) lines.push_back(ReadLn(f).toUString());
    EXPECT_EQ(lines, (std::vector<UString>{fromLatin1(longLine), u"a", u"b", u"c", u"", u"d"}));
}

TEST_F(SysFiles, WriteFlushesAndDestroyingCloses) {
    const std::string name = path("flush.txt");
    Variant f = assign(name);
    Rewrite(f);
    Write(f, str(u"now"));
    // Write must reach the file at once, not only when the file is closed.
    EXPECT_EQ(contents(name), "now"); // visible before the file is closed
    WriteLn(f, str(u"later"));
    files_.clear(); // the object's destructor closes the file and writes what is buffered
    EXPECT_EQ(contents(name), "nowlater\r\n");
}

TEST_F(SysFiles, PositionAndSizeCountBufferUnits) {
    const std::string name = path("size.txt");
    writeBytes(name, std::string(100, 'a') + "\r\n" + std::string(198, 'b'));
    Variant f = assign(name);
    Reset(f);
    // The size is counted in 128-byte units: 300 bytes / 128 = 2 with integer division.
    expectSame(FileSize(f), i32(300 / 128));
    expectSame(FilePos(f), i32(0));
    ReadLn(f); // reads one buffer of 128 bytes from the system
    // The first line ends at byte 102, but a whole 128-byte unit was consumed, so the position
    // moves to 1.
    expectSame(FilePos(f), i32(1));
}

TEST_F(SysFiles, InputOutputErrors) {
    const std::string existing = path("exists.txt");
    writeBytes(existing, "x\r\n");
    Variant missing = assign(path("missing.txt"));
    Variant inMissingDir = assign(path("nodir/file.txt"));
    Variant folder = assign(dir_.string());
    Variant f = assign(existing);
    Variant withNul;
    // The length 3 is given explicitly, so the NUL stays inside the name instead of ending it.
    files_.emplace_back(AssignFile(withNul, Variant(UString(u"a\0b", 3))));

    expectError([&] { Reset(missing); }, u"File not found");
    expectError([&] { Append(missing); }, u"File not found");
    // A missing parent folder is reported as an invalid name, not as a missing file.
    expectError([&] { Rewrite(inMissingDir); }, u"Invalid filename");
    expectError([&] { Reset(folder); }, u"File access denied");
    expectError([&] { Reset(withNul); }, u"Invalid filename");
    // f is assigned but not opened yet, and every operation on it reports 103.
    expectError([&] { ReadLn(f); }, u"I/O error 103");
    expectError([&] { Eof(f); }, u"I/O error 103");
    expectError([&] { CloseFile(f); }, u"I/O error 103");
    expectError([&] { FileSize(f); }, u"I/O error 103");
    Reset(f);
    // A file opened by Reset refuses writes with 105.
    expectError([&] { WriteLn(f, str(u"x")); }, u"I/O error 105");
    CloseFile(f);
    Rewrite(f);
    // A file opened by Rewrite refuses reads with 104.
    expectError([&] { ReadLn(f); }, u"I/O error 104");
    expectError([&] { Write(f, Variant::null()); }, kNullToText);
    expectSame(Eof(f), Variant(true)); // a file open for writing is always at its end
    CloseFile(f);

    // A value that is no file object is refused before anything touches memory.
    expectError([] { Reset(i32(0)); }, u"I/O error 102");
    // Any integer that is no file object from AssignFile is refused, whether Integer or Int64.
    expectError([] { Reset(i64(12345678)); }, u"I/O error 102");
    Variant gone;
    // The object is freed at once, so gone refers to an object that no longer exists; it must
    // still be refused with 102.
    delete AssignFile(gone, str(u"x.txt"));
    expectError([&] { Reset(gone); }, u"I/O error 102");

    try {
        Reset(missing);
        FAIL();
    } catch (const EInOutError &e) {
        // Besides the message, a missing file carries error code 2.
        EXPECT_EQ(e.ErrorCode(), 2);
    }
}

TEST_F(SysFiles, ChdirChangesTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is saved here and restored at the end
    // for later tests.
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    Chdir(Variant(fromUtf8(dir_.string())));
    // current_path gives the resolved folder, so dir_ is canonicalised before the comparison.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_));
    expectError([] { Chdir(str(u"no/such/folder")); }, u"Invalid filename");
    expectError([] { Chdir(Variant::null()); }, kNullToText);
    ASSERT_EQ(::chdir(before), 0);
}

} // namespace
} // namespace tarn::test
