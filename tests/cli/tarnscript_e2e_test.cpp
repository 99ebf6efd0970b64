// tarnscript as users run it: the script templates on received blocks and on the timer,
// compiled code saved and loaded, standard input for queries, --quiet, --time and the exit
// statuses of file errors.
#include "codec/ustring.h"
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class Tarnscript : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tarnscript_e2e_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string &name, const std::string &content)
    {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    static std::string slurp(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string quote(const std::string &a)
    {
        std::string q = "'";
        for (char c : a)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    // `prefix`: a command that starts tarnscript (for instance one that signals it later).
    Outcome run(const std::vector<std::string> &args, const std::string &input = {}, const std::string &prefix = {})
    {
        std::string cmd = prefix + quote(TARNSCRIPT);
        for (const auto &a : args)
            cmd += " " + quote(a);
        const std::string in = file("stdin.txt", input);
        cmd += " <" + quote(in) + " >" + quote((dir_ / "out.txt").string()) + " 2>" + quote((dir_ / "err.txt").string());
        Outcome r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    fs::path dir_;
};

TEST_F(Tarnscript, ReceiveTemplateAnswersReversed)
{
    const std::string script = file("receive.pas", toUtf8(Template_Receive()));
    Outcome r = run({"--routine", "COM_Receive", "--bytes", "01 02 03", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "接收到数据长度: 3\n01 02 03 \n03 02 01 \nResult: 03 02 01 \n");
    EXPECT_EQ(r.err, "");

    r = run({"--routine", "Timer_Function", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "41 42 \nResult: 41 42 \n");
}

TEST_F(Tarnscript, ContinuousTemplateCollectsBlocksAcrossRuns)
{
    // Each repetition is one received block; CODE_Recv_Buf carries the bytes between them
    // and the third block completes 30 bytes.
    const std::string script = file("continuous.pas", toUtf8(Template_ReceiveContinuous()));
    const std::string block = "00 01 02 03 04 05 06 07 08 09";
    Outcome r = run({"--routine", "COM_Receive", "--repeat", "3", "--bytes", block, script});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ten = "00 01 02 03 04 05 06 07 08 09 ";
    const std::string twenty = "00 01 02 03 04 05 06 07 08 09 00 01 02 03 04 05 \r\n06 07 08 09";
    const std::string thirty =
        "00 01 02 03 04 05 06 07 08 09 00 01 02 03 04 05 \r\n06 07 08 09 00 01 02 03 04 05 06 07 08 09";
    EXPECT_EQ(r.out, ten + "\n" + ten + "\n" + ten + "\n" + twenty + "\n" + thirty + "\nResult: " + thirty + "\n");

    // One block alone returns the empty stream.
    r = run({"--routine", "COM_Receive", "--bytes", block, script});
    EXPECT_EQ(r.out, ten + "\n" + ten + "\nResult: \n");

    r = run({"--routine", "Timer_Function", script});
    EXPECT_EQ(r.out, "41 42 \nResult: 41 42 \n");
}

TEST_F(Tarnscript, DemoPlotTemplatePrintsPlotLines)
{
    const std::string script = file("demo.pas", toUtf8(Template_DemoPlot()));
    // A reading (counter 5, 23.0 degrees), a reading with a bad checksum, an answer frame with
    // a good one, and a negative temperature (-10.0 degrees).
    Outcome r = run({"--routine", "COM_Receive", "--bytes",
                     "AA 55 01 05 00 E6 E2 AA 55 01 06 00 E6 E0 AA 55 90 01 00 00 91 AA 55 01 07 FF 9C 65", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PLOT 温度 23\nPLOT 计数 5\nPLOT 温度 -10\nPLOT 计数 7\nResult: \n");

    // Frames split across blocks: each repetition is one block, the bytes of an unfinished
    // frame wait in CODE_Recv_Buf.
    r = run({"--routine", "COM_Receive", "--repeat", "3", "--bytes", "55 01 05 00 E7 E3 AA", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PLOT 温度 23.1\nPLOT 计数 5\nPLOT 温度 23.1\nPLOT 计数 5\nResult: \n");

    r = run({"--quiet", "--routine", "COM_Receive", "--bytes", "AA 55 01 05 00 E6 E2", script});
    EXPECT_EQ(r.out, "Result: \n");

    // The timer asks the device for a reading at once.
    r = run({"--routine", "Timer_Function", script});
    EXPECT_EQ(r.out, "Result: 14 \n");

    const std::string clearing = file("clear.pas", "begin\n  Plot('a b', 0.5);\n  Plot_Clear('a b');\n  Plot_Clear;\nend.\n");
    r = run({clearing});
    EXPECT_EQ(r.out, "PLOT a b 0.5\nPLOT_CLEAR a b\nPLOT_CLEAR\nResult: Null\n");
    const std::string wrong = file("wrong.pas", "begin\n  Plot('a', 'high');\nend.\n");
    r = run({wrong});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Could not convert variant of type (UnicodeString) into type (Double)"), std::string::npos)
        << r.err;
}

TEST_F(Tarnscript, CompiledCodeSavedAndLoaded)
{
    const std::string script = file("sum.pas", "function Sum(a, b);\nbegin\n  ShowMessage('sum');\n  Result := a + b;\nend;\n"
                                               "begin\nend.\n");
    const std::string code = (dir_ / "sum.code").string();
    Outcome r = run({"--save-code", code, "--routine", "Sum", "--arg", "2", "--arg", "3", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sum\nResult: 5\n");
    ASSERT_TRUE(fs::exists(code));
    EXPECT_EQ(slurp(code).substr(0, 4), std::string("a\0t\0", 4)); // "atPascal Executable File" in UTF-16

    fs::remove(script);
    r = run({"--load-code", code, "--routine", "Sum", "--arg", "20", "--arg", "22"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sum\nResult: 42\n");

    // Anything else is refused as compiled code: a file error, with the stream error text.
    const std::string junk = file("junk.code", "not compiled code at all");
    r = run({"--load-code", junk});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("INTERNAL ERROR"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    // A place the code cannot be written to is a file error too.
    const std::string again = file("again.pas", "begin\nend.\n");
    r = run({"--save-code", (dir_ / "no" / "such" / "dir.code").string(), again});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to save file"), std::string::npos) << r.err;
}

TEST_F(Tarnscript, QueriesReadStandardInput)
{
    const std::string script = file("ask.pas", "var s;\nbegin\n  s := 'old';\n  if InputQuery('Caption', 'Prompt', s) then"
                                               " Result := s else Result := 'cancelled';\nend.\n");
    EXPECT_EQ(run({script}, "typed text\n").out, "Result: typed text\n");
    EXPECT_EQ(run({script}, "").out, "Result: cancelled\n");
}

TEST_F(Tarnscript, QuietAndTime)
{
    const std::string script = file("talk.pas", "begin\n  ShowMessage('hello');\n  Result := 1;\nend.\n");
    Outcome r = run({"--quiet", "--time", "--repeat", "4", script});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Result: 1\n");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Compile: [0-9]+\\.[0-9] us\nRun: [0-9]+\\.[0-9] us\nCompilations: 1\n"))) << r.err;
}

TEST_F(Tarnscript, FileAndUsageErrorsExitWithOne)
{
    Outcome r = run({(dir_ / "absent.pas").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
    r = run({"--repeat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: tarnscript"), std::string::npos);
    r = run({"--frobnicate", "a.pas"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown option --frobnicate\nusage: tarnscript"), std::string::npos) << r.err;
}

TEST_F(Tarnscript, HelpAndVersionGoToStandardOutput)
{
    for (const std::string flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const Outcome r = run({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: tarnscript [--routine NAME]", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos);
    }
    const Outcome r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("tarnscript [0-9]+(\\.[0-9]+)+\n"))) << r.out;
}

TEST_F(Tarnscript, InterruptStopsTheRunWithStatusThree)
{
    const std::string script = file("endless.pas", "var i;\nbegin\n  while true do i := i + 1;\nend.\n");
    // timeout sends SIGINT to tarnscript alone and, with --preserve-status, exits with its status.
    const Outcome r = run({script}, {}, "timeout --preserve-status -s INT 0.5 ");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    // The column is that of whichever instruction of the loop was running.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("RUNTIME ERROR\r\nScript stopped by user request\r\n"
                                                   "Position: 3, [0-9]+\n")))
        << r.err;
}

} // namespace
} // namespace tarn::test
