// The port mode's pieces: its options and line settings, the latency percentiles of the
// summary, error messages on one line, and who may open a device.
#include "cli/port_responder.h"
#include "cli/responder_stats.h"
#include "cli/runner.h"
#include "serial/device_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <unistd.h>

namespace tarn::cli {
namespace {

// Each case shares the same port and trailing script, so only the line options differ, and the
// empty case shows the defaults. The text packs rate, data bits, parity initial and stop bits, so
// --data-bits 7 --parity even --stop-bits 2 reads 7E2.
TEST(PortOptions, LineSettingsFromTheCommandLine)
{
    struct Case {
        std::vector<std::string> argv;
        std::string settings;
    };
    const std::vector<Case> cases = {
        {{}, "115200 8N1, flow control none"},
        {{"--baud", "9600", "--data-bits", "7", "--parity", "even", "--stop-bits", "2", "--flow", "hardware"},
         "9600 7E2, flow control hardware"},
        {{"--baud", "250000", "--parity", "mark", "--flow", "software"}, "250000 8M1, flow control software"},
        {{"--data-bits", "5", "--parity", "space"}, "115200 5S1, flow control none"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {"--port", "/dev/ttyX"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        argv.push_back("s.pas");
        RunnerOptions o;
        std::string error;
        ASSERT_TRUE(ParseArguments(argv, o, error)) << error;
        EXPECT_EQ(LineSettingsText(o.port.settings), c.settings);
        // The device path given to --port comes back in the line settings unchanged, whatever the
        // other options are.
        EXPECT_EQ(o.port.settings.Port, "/dev/ttyX");
    }
}

TEST(PortOptions, RunOptionsAndDefaults)
{
    RunnerOptions o;
    std::string error;
    ASSERT_TRUE(ParseArguments({"--port", "/dev/ttyX", "--no-reply", "--timer", "250", "--duration", "1.5", "--log",
                                "t.log", "--timestamps", "--quiet", "--max-run-ms", "300", "s.pas"},
                               o, error))
        << error;
    EXPECT_TRUE(o.port.noReply && o.port.timestamps && o.quiet);
    EXPECT_EQ(o.port.timerMs, 250);
    // --duration is read in seconds and stored in milliseconds, so 1.5 becomes 1500.
    EXPECT_EQ(o.port.durationMs, 1500);
    EXPECT_EQ(o.port.maxRunMs, 300);
    EXPECT_EQ(o.port.logFile, "t.log");

    // Without the run options the timer and duration stay 0, and the run limit defaults to 2000
    // ms.
    RunnerOptions d;
    ASSERT_TRUE(ParseArguments({"--port", "/dev/ttyX", "s.pas"}, d, error));
    EXPECT_FALSE(d.port.noReply || d.port.timestamps);
    EXPECT_EQ(d.port.timerMs, 0);
    EXPECT_EQ(d.port.durationMs, 0);
    EXPECT_EQ(d.port.maxRunMs, 2000);

    // Every argv here must be refused: a zero timer period, a negative or NaN duration, an unknown
    // flow name, a non-numeric run limit and a zero baud rate. argv[2] and argv[3] put the option
    // and its value in the failure message.
    for (const std::vector<std::string> &argv : std::vector<std::vector<std::string>>{
             {"--port", "/dev/ttyX", "--timer", "0", "s.pas"},
             {"--port", "/dev/ttyX", "--duration", "-1", "s.pas"},
             {"--port", "/dev/ttyX", "--duration", "nan", "s.pas"},
             {"--port", "/dev/ttyX", "--flow", "custom", "s.pas"},
             {"--port", "/dev/ttyX", "--max-run-ms", "x", "s.pas"},
             {"--port", "/dev/ttyX", "--baud", "0", "s.pas"},
         }) {
        RunnerOptions bad;
        EXPECT_FALSE(ParseArguments(argv, bad, error)) << argv[2] << ' ' << argv[3];
    }
}

// An empty histogram answers 0 for any percentile. The samples 1 to 100 go in descending order,
// and the nearest rank ceil(p/100 × n) picks 50, 99 and 100.
TEST(LatencyHistogram, NearestRankPercentiles)
{
    TLatencyHistogram h;
    EXPECT_EQ(h.percentile(50), 0u);
    for (std::uint64_t us = 100; us >= 1; --us)
        h.add(us);
    EXPECT_EQ(h.percentile(50), 50u);
    EXPECT_EQ(h.percentile(99), 99u);
    EXPECT_EQ(h.percentile(100), 100u);

    // Beyond a millisecond the buckets are narrow enough for a tenth of a percent.
    TLatencyHistogram wide;
    for (std::uint64_t us : {1500u, 20000u, 20000u, 987654u, 3000000u})
        wide.add(us);
    // Five samples: p50 has rank ceil(2.5) = 3, which is 20000; p80 has rank 4, which is 987654;
    // p99 has rank 5, which is 3000000; p1 has rank 1, which is 1500.
    EXPECT_NEAR(double(wide.percentile(50)), 20000.0, 20.0);
    EXPECT_NEAR(double(wide.percentile(80)), 987654.0, 988.0);
    EXPECT_NEAR(double(wide.percentile(99)), 3000000.0, 3000.0);
    EXPECT_NEAR(double(wide.percentile(1)), 1500.0, 2.0);
}

// OneLine counts CRLF as one break and a lone LF or CR as one too, joining the pieces with " | ".
// HexLine writes two uppercase digits per byte, separated by spaces, with no trailing space.
TEST(PortMode, MessagesOnOneLine)
{
    EXPECT_EQ(OneLine("RUNTIME ERROR\r\nDivision by zero\r\nPosition: 3, 5"),
              "RUNTIME ERROR | Division by zero | Position: 3, 5");
    EXPECT_EQ(OneLine("a\nb\rc"), "a | b | c");
    EXPECT_EQ(HexLine({0x01, 0xAB, 0x00}), "01 AB 00");
    EXPECT_EQ(HexLine({}), "");
}

TEST(DeviceAccess, OwnerGroupWhenItsMembersMayReadAndWrite)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs apart. The test expects the new file to
    // carry the process's effective group.
    const fs::path p = fs::temp_directory_path() / ("tarn_device_access_" + std::to_string(::getpid()));
    std::ofstream(p) << "x";
    const struct group *g = ::getgrgid(::getegid());
    ASSERT_NE(g, nullptr);
    const std::string ownGroup = g->gr_name;
    struct Case {
        fs::perms perms;
        std::string group;
    };
    using P = fs::perms;
    // The owner may read and write in all three cases, so readWrite stays true. A group is named
    // only when its members have both read and write.
    const std::vector<Case> cases = {
        {P::owner_read | P::owner_write | P::group_read | P::group_write, ownGroup},
        {P::owner_read | P::owner_write | P::group_read, ""}, // members could not write
        {P::owner_read | P::owner_write, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.perms));
        fs::permissions(p, c.perms);
        const TDeviceAccess access = Check_Device_Access(p.string());
        EXPECT_TRUE(access.exists);
        EXPECT_TRUE(access.readWrite);
        EXPECT_EQ(access.group, c.group);
    }
    fs::remove(p);

    EXPECT_FALSE(Check_Device_Access(p.string()).exists);
}

} // namespace
} // namespace tarn::cli
