#pragma once
// The demo device's little protocol, kept apart from the I/O so it can be tested.
// Every frame is seven bytes:  AA 55 <type> <d1> <d2> <d3> <checksum>
// where the checksum is the XOR of type, d1, d2 and d3.
#include <array>
#include <cstdint>
#include <vector>

namespace tarn::demo {

using Frame = std::array<std::uint8_t, 7>;

enum : std::uint8_t {
    kReading = 0x01,   // d1 = counter, d2 d3 = temperature in 0.1 °C, big-endian
    kPing = 0x10,      // answered with kPingReply, d1..d3 = version 1.0.0
    kPause = 0x11,     // stop the periodic readings
    kResume = 0x12,    // start them again
    kReset = 0x13,     // counter back to 0
    kReadNow = 0x14,   // one reading at once
    kUnknown = 0xEE,   // answer to any other byte, d1 = that byte
    kReplyBit = 0x80,  // a command's answer has this bit added to the command
};

Frame Make_Frame(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3);

class DemoDevice {
public:
    // The next periodic reading (also advances the counter and the simulated value).
    Frame Next_Reading();
    // The frames that answer one received byte (each byte is a command).
    std::vector<Frame> Answer(std::uint8_t command);
    bool paused() const { return FPaused; }

private:
    std::uint8_t FCounter = 0;
    int FStep = 0;
    bool FPaused = false;
};

} // namespace tarn::demo
