// The runner's pieces: command line, argument values, source decoding, result text and the
// headless machine's answers.
#include "cli/headless_machine.h"
#include "cli/runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tarn::cli {
namespace {

// Converts to UTF-8 so that results compare against plain string literals.
std::string text(const UString &s) { return toUtf8(s); }

// --bytes and --arg each append to args in command-line order: here first a byte array from "01
// 02", then the integer 7.
TEST(RunnerArguments, OptionsInOrder)
{
    RunnerOptions o;
    std::string error;
    ASSERT_TRUE(ParseArguments({"--routine", "COM_Receive", "--bytes", "01 02", "--arg", "7", "--repeat", "5", "--quiet",
                                "--time", "--allow-dll", "--save-code", "a.pcode", "s.pas"},
                               o, error))
        << error;
    EXPECT_EQ(o.sourceFile, "s.pas");
    EXPECT_EQ(text(o.routine), "COM_Receive");
    ASSERT_EQ(o.args.size(), 2u);
    EXPECT_EQ(o.args[0].arrayElementType(), varByte);
    EXPECT_EQ(o.args[1].type(), varInteger);
    EXPECT_EQ(o.repeat, 5);
    EXPECT_TRUE(o.quiet && o.time && o.allowDll);
    EXPECT_EQ(o.saveCode, "a.pcode");

    // With --load-code no script file is needed, although a missing script is otherwise a usage
    // error.
    RunnerOptions loaded;
    EXPECT_TRUE(ParseArguments({"--load-code", "a.pcode"}, loaded, error)) << "a loaded run needs no source";
}

TEST(RunnerArguments, UsageErrors)
{
    // Errors are compared word for word. A --routine at the very end has no value to take, and
    // --repeat refuses zero and non-numbers alike, quoting what it got.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no script file given"},
        {{"a.pas", "b.pas"}, "more than one script file given"},
        {{"--routine"}, "--routine needs a value"},
        {{"--repeat", "0", "a.pas"}, "--repeat needs a positive count, not '0'"},
        {{"--repeat", "x", "a.pas"}, "--repeat needs a positive count, not 'x'"},
        {{"--frobnicate", "a.pas"}, "unknown option --frobnicate"},
    };
    for (const auto &[argv, message] : cases) {
        SCOPED_TRACE(message);
        RunnerOptions o;
        std::string error;
        EXPECT_FALSE(ParseArguments(argv, o, error));
        EXPECT_EQ(error, message);
    }
}

TEST(RunnerArguments, HelpAndVersionStopTheReading)
{
    struct Case {
        std::vector<std::string> argv;
        bool help, version;
    };
    // Nothing after the request is read, so a missing file or a bad option there is no error.
    const std::vector<Case> cases = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--version"}, false, true},
        {{"a.pas", "--help", "--frobnicate"}, true, false},
        {{"--version", "--repeat", "0"}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv.front());
        RunnerOptions o;
        std::string error;
        EXPECT_TRUE(ParseArguments(c.argv, o, error)) << error;
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
    }
    // --frobnicate before --help fails at once and help stays unset, so options are read left to
    // right and the first error ends the reading.
    RunnerOptions o;
    std::string error;
    EXPECT_FALSE(ParseArguments({"--frobnicate", "--help"}, o, error)) << "an error before the request still counts";
    EXPECT_FALSE(o.help);
}

TEST(RunnerArguments, ValuesAreIntegersThenFloatsThenText)
{
    struct Case {
        std::string in;
        TVarType type;
        std::string shown;
    };
    // Integers are tried first: "4294967296" is past the 32-bit range, so it becomes Int64, and
    // "1e3" is a double shown as 1000. Text that is only partly numeric, empty, "inf" or
    // hex-prefixed stays text.
    const std::vector<Case> cases = {
        {"42", varInteger, "42"},         {"-7", varInteger, "-7"},
        {"4294967296", varInt64, "4294967296"}, {"2.5", varDouble, "2.5"},
        {"1e3", varDouble, "1000"},       {"abc", varUString, "abc"},
        {"12abc", varUString, "12abc"},   {"", varUString, ""},
        {"inf", varUString, "inf"},       {"0x10", varUString, "0x10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        Variant v = ArgumentValue(c.in);
        EXPECT_EQ(v.type(), c.type);
        EXPECT_EQ(text(v.toUString()), c.shown);
    }
    // Read as strToHEXByte reads hex: blanks go, an odd final digit is dropped.
    EXPECT_EQ(text(ResultText(BytesArgument("0a 0B f"))), "0A 0B ");
}

TEST(RunnerSource, DecodedByMarkThenUtf8ThenAnsi)
{
    // A UTF-8 mark is stripped. The two UTF-16 marks choose little- or big-endian order, and é
    // comes back as the UTF-8 pair C3 A9.
    EXPECT_EQ(text(DecodeSourceBytes("\xEF\xBB\xBF" "a\xC3\xA9")), "a\xC3\xA9");
    // The explicit length of 6 keeps the embedded zero bytes, where a plain C string would end.
    EXPECT_EQ(text(DecodeSourceBytes(std::string("\xFF\xFE" "a\0\xE9\0", 6))), "a\xC3\xA9");
    EXPECT_EQ(text(DecodeSourceBytes(std::string("\xFE\xFF\0a\0\xE9", 6))), "a\xC3\xA9");
    // Valid UTF-8 without a mark is taken as it is.
    EXPECT_EQ(text(DecodeSourceBytes("a\xC3\xA9")), "a\xC3\xA9");
    // Not UTF-8: the ANSI code page (GBK by default) reads "中".
    EXPECT_EQ(text(DecodeSourceBytes("\xD6\xD0")), "\xE4\xB8\xAD");
}

TEST(RunnerResult, Texts)
{
    // Empty and null variants have names of their own, and booleans are capitalised.
    EXPECT_EQ(text(ResultText(Variant())), "Unassigned");
    EXPECT_EQ(text(ResultText(Variant::null())), "Null");
    EXPECT_EQ(text(ResultText(Variant(std::int32_t(5)))), "5");
    EXPECT_EQ(text(ResultText(Variant(true))), "True");
    EXPECT_EQ(text(ResultText(Variant(UString(u"hi")))), "hi");
    // An empty byte array shows as nothing. Twenty bytes show as a 16-byte line ending "0F \r\n"
    // and then the other four, the last without the trailing space that shorter arrays keep.
    const TBytes none;
    EXPECT_EQ(text(ResultText(Variant::fromBytes(none))), "");
    TBytes twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = std::uint8_t(i);
    EXPECT_EQ(text(ResultText(Variant::fromBytes(twenty))),
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n10 11 12 13");
    // Vectors nest: each element is shown by the same rules, separated by a comma and a space
    // inside brackets.
    Variant nested = Variant::createVector({Variant(std::int32_t(1)), Variant::null(),
                                            Variant::createVector({Variant(UString(u"a")), Variant()})});
    EXPECT_EQ(text(ResultText(nested)), "[1, Null, [a, Unassigned]]");
    EXPECT_EQ(text(ResultText(Variant::createVector({}))), "[]");
}

// Compiled code altered after compiling (found by fuzzing): an inWithObject in front of a
// call of a script routine made the machine jump to an address taken from a variable. Such
// files are refused at load, before anything runs; the file they were made from runs.
// Other fuzz findings among them end in a runtime error.
TEST(RunnerCompiledCode, AlteredFilesAreRefusedBeforeAnythingRuns)
{
    // The fixtures are found through TARN_SOURCE_DIR, which must be set in the test environment.
    const char *root = std::getenv("TARN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string dir = std::string(root) + "/tests/fuzz/compiled_code_regressions/";
    struct Case {
        const char *file;
        int status;
        const char *out, *err;
    };
    // Both altered files are refused with the usage status, an INTERNAL ERROR on the error stream
    // and nothing on output. The base file ends normally with a Null result, and the hostile one
    // ends with a runtime error.
    const Case cases[] = {
        {"withobject_call_target.pcu", kExitUsage, "",
         "INTERNAL ERROR\r\nUnable to read stream (Invalid compiled code: with object not followed by its call at "
         "instruction 5)\n"},
        {"withobject_jump_target.pcu", kExitUsage, "",
         "INTERNAL ERROR\r\nUnable to read stream (Invalid compiled code: with object not followed by its call at "
         "instruction 5)\n"},
        {"withobject_base.pcu", kExitOk, "Result: Null\n", ""},
        // Not altered, only hostile: VarArrayCreate asked for 10 GB of variants.
        {"huge_vararray.pcu", kExitRuntimeError, "",
         "RUNTIME ERROR\r\nError creating variant or safe array when evaluating instruction CallProc "
         "($1,$2,$0,$E010B,'VarArrayCreate').\r\nStack content is: [Null,Null,Null,Null...].\r\n"
         "Source position: 4,34\r\nPosition: 4, 34\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        RunnerOptions o;
        o.loadCode = dir + c.file;
        std::ostringstream out, err;
        // An empty input stream, so the run reads nothing from outside the test.
        std::istringstream in;
        EXPECT_EQ(RunScript(o, out, err, in), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

// The table fixes the answer for each flag value: the low bits choose the answer, and 0x100 or
// 0x200 switches it to another. Adding 0x40 to 4 leaves the answer 6 unchanged, and -1 answers
// like 0.
TEST(HeadlessMachine, MessageBoxTakesTheDefaultButton)
{
    struct Case {
        int flags, answer;
    };
    const std::vector<Case> cases = {
        {-1, 1},          {0, 1},           {1, 1},      {1 | 0x100, 2}, {2, 3},     {2 | 0x200, 5},
        {3, 6},           {3 | 0x200, 2},   {4, 6},      {4 | 0x100, 7}, {5, 4},     {0x40 | 4, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(TatHeadlessMachine::DefaultAnswer(c.flags), c.answer);
    }
}

} // namespace
} // namespace tarn::cli
