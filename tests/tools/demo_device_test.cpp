// The demo device: its frames, and the real program answering on a pty pair.
#include "demo_protocol.h"
#include "support/pty_pair.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn::demo {
namespace {

// Turns the byte array into a std::string, so it can be compared with, and searched for in, the
// bytes read from the pty.
std::string Bytes(const Frame &f) { return std::string(f.begin(), f.end()); }

TEST(DemoProtocol, FramesCarryHeaderAndXorChecksum) {
    // Worked checksum: 0x01 ^ 0x02 = 0x03, and 0x03 ^ 0xFA = 0xF9.
    EXPECT_EQ(Make_Frame(0x01, 0x02, 0x00, 0xFA), (Frame{0xAA, 0x55, 0x01, 0x02, 0x00, 0xFA, 0x01 ^ 0x02 ^ 0xFA}));
    DemoDevice device;
    const Frame first = device.Next_Reading(), second = device.Next_Reading();
    EXPECT_EQ(first[2], kReading);
    EXPECT_EQ(first[3], 0);
    EXPECT_EQ(second[3], 1); // the counter
    // The first reading is 230 tenths, which is 23.0 °C, sent big-endian as 0x00 0xE6.
    EXPECT_EQ((first[4] << 8) | first[5], 230);
}

TEST(DemoProtocol, CommandsAreAnswered) {
    DemoDevice device;
    EXPECT_EQ(device.Answer(kPing), (std::vector<Frame>{Make_Frame(0x90, 1, 0, 0)}));
    device.Answer(kPause);
    EXPECT_TRUE(device.paused());
    device.Answer(kResume);
    EXPECT_FALSE(device.paused());
    device.Next_Reading();
    device.Answer(kReset);
    // The counter was 1 after the reading above; kReset brings it back to 0.
    EXPECT_EQ(device.Answer(kReadNow).at(0)[3], 0);
    // 0x42 is not a command, so the answer is kUnknown carrying that byte in d1.
    EXPECT_EQ(device.Answer(0x42), (std::vector<Frame>{Make_Frame(kUnknown, 0x42, 0, 0)}));
}

TEST(DemoDeviceProgram, SendsReadingsAndAnswersOnAPty) {
    test::PtyPair pair;
    ASSERT_TRUE(pair.ok()) << pair.error();
    const pid_t pid = fork();
    if (pid == 0) {
        // The device plays portB with a period of 100 ms, and the test talks to it on portA.
        execl(DEMO_DEVICE_EXE, DEMO_DEVICE_EXE, pair.portB().c_str(), "100", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // A failed assertion returns early; the device must not outlive the test.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};
    test::PtyEnd tool(pair.portA());
    ASSERT_TRUE(tool.ok());
    // The first periodic reading comes after about 100 ms, so 3 seconds leaves a wide margin.
    const std::string reading = tool.read(7, 3000);
    ASSERT_EQ(reading.size(), 7u);
    EXPECT_EQ(reading.substr(0, 3), std::string("\xAA\x55\x01", 3));
    EXPECT_EQ(static_cast<std::uint8_t>(reading[6]),
              static_cast<std::uint8_t>(reading[2] ^ reading[3] ^ reading[4] ^ reading[5]));

    ASSERT_TRUE(tool.write(std::string(1, static_cast<char>(kPause))));
    // Readings already on their way may come first; the answer follows them.
    std::string seen = tool.read(64, 1500);
    EXPECT_NE(seen.find(Bytes(Make_Frame(0x91, 0, 0, 0))), std::string::npos);
    // At a 100 ms period, an unpaused device would send about four readings in 400 ms.
    EXPECT_TRUE(tool.read(7, 400).empty()); // paused: silence
    ASSERT_TRUE(tool.write(std::string(1, static_cast<char>(kPing))));
    EXPECT_EQ(tool.read(7, 2000), Bytes(Make_Frame(0x90, 1, 0, 0)));

    // SIGTERM sets the device's stop flag, and it should close its fd and exit 0. Clearing
    // reaper.pid stops the guard from killing a pid that has already been reaped.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    reaper.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace tarn::demo
