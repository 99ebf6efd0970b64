// tarnscript --port on a socat pty pair, the test playing the device on the other end:
// replies byte-exact and in order, program strings kept across blocks, the timer and its
// skipped ticks, a failing block between good ones, the summary on SIGTERM (after the run in
// progress and its reply; also before the port is open), nothing waiting for a person, the
// loss of the port, and the command-line and open failures in English.
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// A frame of the demo device: AA 55 type d1 d2 d3 checksum.
std::string frame(int type, int d1, int d2, int d3)
{
    return bytes({0xAA, 0x55, type, d1, d2, d3, type ^ d1 ^ d2 ^ d3});
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class PortMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty_.ok()) << pty_.error();
        ASSERT_EQ(::pipe2(input_, O_CLOEXEC), 0);
        dir_ = fs::temp_directory_path() / ("tarnscript_port_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : input_)
            if (fd >= 0)
                ::close(fd);
        fs::remove_all(dir_);
    }

    std::string file(const std::string &name, const std::string &content)
    {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // Starts tarnscript with the arguments, standard output and error going to files and
    // standard input open and silent, as on a rig. `command` is the program and what comes
    // before the arguments.
    void start(std::vector<std::string> args, const std::vector<std::string> &command = {TARNSCRIPT})
    {
        args.insert(args.begin(), command.begin(), command.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input_[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Starts the responder on the pty and waits until it has the port open.
    void startOnPort(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--port", pty_.portA()});
        start(args);
        ASSERT_TRUE(waitForOutput("Port " + pty_.portA() + " open: ")) << err();
    }

    bool waitForOutput(const std::string &text, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (out().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The exit status, or -1 when it did not end in time (it is killed then).
    int waitExit(std::chrono::milliseconds timeout = 10s)
    {
        if (pid_ <= 0)
            return status_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    int terminate()
    {
        ::kill(pid_, SIGTERM);
        return waitExit();
    }

    std::string out() const { return slurp(dir_ / "out.txt"); }
    std::string err() const { return slurp(dir_ / "err.txt"); }

    // True once the program has its own handlers for SIGINT and SIGTERM (and SIGHUP unless
    // it was started ignoring it).
    bool waitForSignalHandlers(bool hangUpToo = true)
    {
        const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (hangUpToo ? 1ull << (SIGHUP - 1) : 0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & both) == both)
                    return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // A whole run, for the failures that end before any traffic.
    int run(const std::vector<std::string> &args, const std::vector<std::string> &command = {TARNSCRIPT})
    {
        start(args, command);
        return waitExit();
    }

    PtyPair pty_;
    int input_[2] = {-1, -1};
    fs::path dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

const char *kReverse = R"(function COM_Receive(B)
var
  R: TBytes;
  I, N: Integer;
begin
  N := BytesLength(B);
  SetLength(R, N);
  for I := 0 to N - 1 do
    R[I] := B[N - 1 - I];
  Result := R;
end;
)";

TEST_F(PortMode, SimulatesTheDemoDeviceByteExactAndInOrder)
{
    startOnPort({TARN_SOURCE_DIR "/tools/demo-device/simulate_demo_device.pas"});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.ok());

    // One command at a time: each answer comes from its own block, and the counter kept in a
    // program string survives the recompilation before every block.
    const std::vector<std::pair<int, std::string>> steps = {
        {0x10, frame(0x90, 1, 0, 0)},       // ping
        {0x14, frame(0x01, 0, 0, 0xE6)},    // reading 0, 23.0 degrees
        {0x14, frame(0x01, 1, 0, 0xE7)},    // reading 1, 23.1
        {0x13, frame(0x93, 0, 0, 0)},       // reset the counter
        {0x14, frame(0x01, 0, 0, 0xE8)},    // the counter starts again; the phase does not
        {0x42, frame(0xEE, 0x42, 0, 0)},    // unknown command
    };
    for (const auto &[command, answer] : steps) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(device.write(bytes({command})));
        EXPECT_EQ(device.read(answer.size()), answer);
    }

    // A burst: however the pty cuts it into blocks, the answers come in command order.
    std::string burst, expected;
    for (int i = 0; i < 40; ++i) {
        burst += static_cast<char>(0x14);
        const int tenths = 230 + (3 + i) % 50; // three readings came before
        expected += frame(0x01, 1 + i, tenths >> 8, tenths & 0xFF);
    }
    ASSERT_TRUE(device.write(burst));
    EXPECT_EQ(device.read(expected.size()), expected);

    EXPECT_EQ(terminate(), 0) << err();
    const std::string o = out();
    EXPECT_NE(o.find("RX 10\nTX AA 55 90 01 00 00 91\n"), std::string::npos) << o;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o, m, std::regex(R"(Summary: in (\d+) blocks 46 bytes, out (\d+) blocks 322 bytes, (\d+) script runs, 0 errors, 0 skipped ticks)"))) << o;
    EXPECT_EQ(m[1], m[2]) << "one reply per block";
    EXPECT_EQ(m[1], m[3]) << "one run per block";
    EXPECT_TRUE(std::regex_search(o, std::regex(R"(Reply latency: median \d+\.\d{3} ms, p99 \d+\.\d{3} ms \(\d+ replies\))"))) << o;
}

TEST_F(PortMode, TimerRunsEveryPeriodAndSkipsTicksThatFallDuringARun)
{
    // Each run lasts 120 ms against a period of 40 ms, so ticks fall due during runs.
    const std::string script = file("timer.pas", R"(function Timer_Function;
var
  R: TBytes;
  T: Double;
begin
  T := Now;
  while Now - T < 0.12 / 86400 do
  begin
  end;
  SetLength(R, 2);
  R[0] := $41;
  R[1] := $42;
  Result := R;
end;
)");
    startOnPort({"--timer", "40", "--duration", "1", script});
    EXPECT_EQ(waitExit(), 0) << err();
    const std::string o = out();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o, m, std::regex(R"(Summary: in 0 blocks 0 bytes, out (\d+) blocks (\d+) bytes, (\d+) script runs, 0 errors, (\d+) skipped ticks)"))) << o;
    const int sent = std::stoi(m[1]), runs = std::stoi(m[3]), skipped = std::stoi(m[4]);
    EXPECT_GE(runs, 3);
    EXPECT_EQ(sent, runs);
    EXPECT_EQ(std::stoi(m[2]), 2 * runs);
    EXPECT_GE(skipped, runs - 1) << "at least one tick falls inside every run but the last";

    PtyEnd device(pty_.portB());
    std::string expected;
    for (int i = 0; i < runs; ++i)
        expected += "AB";
    EXPECT_EQ(device.read(expected.size() + 1, 500), expected);
}

TEST_F(PortMode, AFailingBlockIsReportedAndLaterBlocksAreAnswered)
{
    // FF makes the script index past the block's end.
    const std::string script = file("fail.pas", R"(function COM_Receive(B)
var
  R: TBytes;
begin
  CODE_Buffer := CODE_Buffer + 'x';
  SetLength(R, 1);
  if B[0] = $FF then
    R[0] := B[5]
  else
    R[0] := Length(CODE_Buffer);
  Result := R;
end;
)");
    // Quiet: nothing says the port is open; the first byte waits in the pty until it is.
    start({"--port", pty_.portA(), "--quiet", script});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({0x01})));
    EXPECT_EQ(device.read(1, 10000), bytes({1}));
    ASSERT_TRUE(device.write(bytes({0xFF})));
    EXPECT_EQ(device.read(1, 500), "") << "a failed run sends nothing";
    ASSERT_TRUE(device.write(bytes({0x02})));
    // The program string kept its value through the failed run.
    EXPECT_EQ(device.read(1), bytes({3}));

    EXPECT_EQ(terminate(), 3) << "a failed run makes the status 3";
    const std::vector<std::string> l = lines(out());
    ASSERT_EQ(l.size(), 3u) << "quiet: the error and the summary only\n" << out();
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(ERROR COM_Receive: RUNTIME ERROR \| .+ \| Position: 8, \d+)"))) << l[0];
    EXPECT_EQ(l[1], "Summary: in 3 blocks 3 bytes, out 2 blocks 2 bytes, 3 script runs, 1 error, 0 skipped ticks");
}

TEST_F(PortMode, AnEndlessRunIsStoppedAndTheNextBlockAnswered)
{
    // 00 loops for ever; anything else is echoed.
    const std::string script = file("loop.pas", R"(function COM_Receive(B)
var
  I: Integer;
begin
  I := 0;
  while B[0] = 0 do
    I := I + 1;
  Result := B;
end;
)");
    startOnPort({"--max-run-ms", "300", script});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({0x00})));
    ASSERT_TRUE(waitForOutput("ERROR COM_Receive: "));
    ASSERT_TRUE(device.write(bytes({0x07})));
    EXPECT_EQ(device.read(1), bytes({0x07})) << "nothing from the stopped run, the next block answered";
    EXPECT_EQ(terminate(), 3);
    // The loop is stopped on its test (line 6) or in its body (line 7).
    EXPECT_TRUE(std::regex_search(out(), std::regex(R"(ERROR COM_Receive: RUNTIME ERROR \| Script stopped: time limit of 300 ms exceeded \| Position: [67], \d+\n)")))
        << out();
}

TEST_F(PortMode, LogFileTimestampsAndListeningOnly)
{
    const std::string script = file("reverse.pas", kReverse);
    const std::string log = (dir_ / "traffic.log").string();
    startOnPort({"--no-reply", "--timestamps", "--log", log, script});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({1, 2, 3})));
    ASSERT_TRUE(waitForOutput("RX 01 02 03"));
    EXPECT_EQ(device.read(1, 300), "") << "--no-reply only listens";
    // Flushed within a second or so while it keeps running.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (slurp(log).find("RX 01 02 03") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(slurp(log).find("RX 01 02 03"), std::string::npos) << "the log is flushed while running";
    EXPECT_EQ(terminate(), 0);

    const std::string o = out();
    for (const std::string &line : lines(o))
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d\d:\d\d:\d\d\.\d{3} )"))) << line;
    EXPECT_NE(o.find("Summary: in 1 block 3 bytes, out 0 blocks 0 bytes, 0 script runs"), std::string::npos) << o;
    EXPECT_EQ(slurp(log), o) << "the log holds the same lines";
}

TEST_F(PortMode, ReplyLatencyWithTimestampsAndTheWindowsObjects)
{
    // The script sees what the window binds: the program libraries (plotting included) and
    // Application.
    const std::string script = file("reverse.pas", std::string(kReverse) + R"(
function Timer_Function;
begin
  To_Log('title ' + Application.Title + ', ' + ToHex_BYTE(strToHEXByte('0A0B')));
  Plot('t', 1.5);
  Result := strToHEXByte('');
end;
)");
    startOnPort({"--timestamps", "--timer", "100000", script});
    ASSERT_TRUE(waitForOutput(" title tarnscript, 0A 0B \n"));
    ASSERT_TRUE(waitForOutput(" PLOT t 1.5\n"));
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({1, 2, 3})));
    EXPECT_EQ(device.read(3), bytes({3, 2, 1}));
    EXPECT_EQ(terminate(), 0);
    EXPECT_TRUE(std::regex_search(out(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3} TX 03 02 01 \(latency \d+\.\d{3} ms\)\n)"))) << out();
}

TEST_F(PortMode, LosingThePortEndsWithTheSummaryAndStatus4)
{
    startOnPort({file("reverse.pas", kReverse)});
    pty_.stop();
    EXPECT_EQ(waitExit(), 4) << out() << err();
    EXPECT_NE(out().find("ERROR port lost: " + pty_.portA()), std::string::npos) << out();
    EXPECT_NE(out().find("Summary: in 0 blocks"), std::string::npos) << out();
}

TEST_F(PortMode, UnderNohupAHangUpLeavesTheResponderAnswering)
{
    start({"--port", pty_.portA(), file("reverse.pas", kReverse)}, {"nohup", TARNSCRIPT});
    ASSERT_TRUE(waitForOutput("Port " + pty_.portA() + " open: ")) << err();
    ASSERT_TRUE(waitForSignalHandlers(false));
    ::kill(pid_, SIGHUP);
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(device.write(bytes({1, 2, 3})));
    EXPECT_EQ(device.read(3), bytes({3, 2, 1}));
    EXPECT_EQ(terminate(), 0) << err();
    EXPECT_NE(out().find("Summary: in 1 block 3 bytes, out 1 block 3 bytes"), std::string::npos) << out();
}

TEST_F(PortMode, CommandLineAndOpenFailures)
{
    const std::string script = file("reverse.pas", kReverse);
    const std::string missing = (dir_ / "no-such-tty").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--port"}, 1, "tarnscript: --port needs a value\n"},
        {{"--port", pty_.portA(), "--baud", "fast", script}, 1, "tarnscript: --baud needs a positive rate, not 'fast'\n"},
        {{"--port", pty_.portA(), "--parity", "weird", script}, 1,
         "tarnscript: --parity needs none, odd, even, mark or space, not 'weird'\n"},
        {{"--port", pty_.portA(), "--stop-bits", "1.5", script}, 1, "tarnscript: --stop-bits needs 1 or 2, not '1.5'\n"},
        {{"--timer", "100", script}, 1, "tarnscript: --timer needs --port DEVICE\n"},
        {{"--port", pty_.portA(), "--routine", "COM_Receive", script}, 1,
         "tarnscript: --routine cannot be used with --port\n"},
        {{"--port", pty_.portA(), (dir_ / "none.pas").string()}, 1, "tarnscript: cannot read " + (dir_ / "none.pas").string() + "\n"},
        // The port's messages are the window's, in English.
        {{"--port", missing, script}, 4, "tarnscript: Serial device " + missing + " not found (system reason: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(err().substr(0, c.message.size()), c.message);
    }
    EXPECT_NE(err().find("It may have been unplugged"), std::string::npos) << err();

    file("bad.pas", "function COM_Receive(B)\nbegin\n  Result := ;\nend;\n");
    EXPECT_EQ(run({"--port", pty_.portA(), (dir_ / "bad.pas").string()}), 2) << "a compile error is found before the port opens";
    EXPECT_NE(err().find("Source position: 3,"), std::string::npos) << err();
}

TEST_F(PortMode, APortWithoutPermissionSaysInEnglishWhichGroupToJoin)
{
    const std::string script = file("reverse.pas", kReverse);
    const std::string device = fs::canonical(pty_.portA()).string();
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    std::vector<std::string> command = {TARNSCRIPT};
    if (::geteuid() == 0) {
        // Root opens anything: tarnscript runs as nobody, from a copy it can reach, on a
        // device whose group may use it.
        const struct passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const fs::path copy = dir_ / "tarnscript";
        fs::copy_file(TARNSCRIPT, copy);
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(script, fs::perms::others_read, fs::perm_options::add);
        ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
        command = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                   "--clear-groups", copy.string()};
    } else {
        // The owner may not, the group may: this user is refused and told to join the group.
        ASSERT_EQ(::chmod(device.c_str(), 0060), 0);
    }
    const struct group *g = ::getgrgid(st.st_gid);
    const std::string group = g ? g->gr_name : std::to_string(st.st_gid);

    EXPECT_EQ(run({"--port", device, script}, command), 4);
    EXPECT_EQ(err(), "tarnscript: No permission to open port " + device +
                         " (system reason: Permission denied). The device belongs to the group \"" + group +
                         "\": add your user to it (sudo usermod -aG " + group + " $USER), then log out and in again.\n");
}

TEST_F(PortMode, TheRunInProgressEndsWithItsReplyBeforeTheSummary)
{
    // 01: the run keeps the event loop working for half a second, and a signal comes
    // meanwhile; FF: the script ends the program itself.
    const std::string script = file("busy.pas", R"(function COM_Receive(B)
var
  T: Double;
begin
  if B[0] = $FF then
    Application.Terminate
  else
  begin
    T := Now;
    while Now - T < 0.5 / 86400 do
      Application.ProcessMessages;
  end;
  Result := B;
end;
)");
    for (const int byte : {0x01, 0xFF}) {
        SCOPED_TRACE(byte);
        startOnPort({script});
        PtyEnd device(pty_.portB());
        ASSERT_TRUE(device.write(bytes({byte})));
        if (byte == 0x01) {
            ASSERT_TRUE(waitForOutput("RX 01\n"));
            std::this_thread::sleep_for(100ms);
            ::kill(pid_, SIGTERM);
        }
        EXPECT_EQ(device.read(1), bytes({byte}));
        EXPECT_EQ(waitExit(), 0) << err();
        EXPECT_NE(out().find(std::string(byte == 1 ? "TX 01" : "TX FF") +
                             "\nSummary: in 1 block 1 byte, out 1 block 1 byte, 1 script run, 0 errors"),
                  std::string::npos)
            << out();
    }
}

TEST_F(PortMode, ABlockDuringARunThatLetsTheLoopWorkFailsAndTicksStaySkipped)
{
    // 01 keeps the event loop working for half a second; 02 comes meanwhile and fails as in
    // the window, and the ticks after it still fall inside the first run.
    const std::string script = file("nested.pas", R"(function COM_Receive(B)
var
  T: Double;
begin
  T := Now;
  if B[0] = 1 then
    while Now - T < 0.5 / 86400 do
      Application.ProcessMessages;
  Result := B;
end;

function Timer_Function;
begin
  Result := strToHEXByte('');
end;
)");
    startOnPort({"--timer", "20", script});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({0x01})));
    ASSERT_TRUE(waitForOutput("RX 01\n"));
    ASSERT_TRUE(device.write(bytes({0x02})));
    EXPECT_EQ(device.read(1), bytes({0x01}));
    EXPECT_EQ(terminate(), 3);
    const std::string o = out();
    EXPECT_NE(o.find("ERROR COM_Receive: Cannot change script source code while script is running."), std::string::npos) << o;
    EXPECT_EQ(o.find("ERROR Timer_Function"), std::string::npos) << o;
    EXPECT_TRUE(std::regex_search(o, std::regex(R"(Summary: in 2 blocks 2 bytes, out 1 block 1 byte, \d+ script runs, 1 error, [1-9]\d* skipped ticks)")))
        << o;
}

TEST_F(PortMode, ASignalBeforeThePortIsOpenEndsWithTheSummary)
{
    // Long enough to take a good part of a second to compile.
    std::string source = "function COM_Receive(B)\nvar\n  I: Integer;\nbegin\n  I := 0;\n";
    for (int k = 0; k < 100000; ++k)
        source += "  I := I + " + std::to_string(k) + " * (I - 1);\n";
    const std::string script = file("big.pas", source + "  Result := B;\nend;\n");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        start({"--port", pty_.portA(), script});
        ASSERT_TRUE(waitForSignalHandlers());
        ::kill(pid_, signal);
        EXPECT_EQ(waitExit(), 0) << err();
        // The port was never opened.
        EXPECT_EQ(out(), "Summary: in 0 blocks 0 bytes, out 0 blocks 0 bytes, 0 script runs, 0 errors, 0 skipped ticks\n"
                         "Reply latency: no replies\n");
    }
}

TEST_F(PortMode, NothingWaitsForAPerson)
{
    // Standard input is open and silent: a query is cancelled at once, the value kept.
    const std::string script = file("ask.pas", R"(function COM_Receive(B)
var
  S: string;
begin
  S := 'kept';
  ShowMessage('shown');
  if Application.MessageBox('Go on?', 'Rig', 4) = 6 then
    To_Log('yes');
  if not InputQuery('Rig', 'Value?', S) then
    To_Log('cancelled, ' + S);
  Result := B;
end;
)");
    startOnPort({script});
    PtyEnd device(pty_.portB());
    ASSERT_TRUE(device.write(bytes({0x05})));
    EXPECT_EQ(device.read(1), bytes({0x05}));
    EXPECT_EQ(terminate(), 0);
    EXPECT_NE(out().find("RX 05\nshown\nGo on?\nyes\nInputQuery cancelled, no input: Rig: Value?\ncancelled, kept\nTX 05\n"),
              std::string::npos)
        << out();
}

} // namespace
} // namespace tarn::test
