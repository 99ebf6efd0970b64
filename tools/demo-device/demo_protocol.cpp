/*
 * Builds the seven-byte frames and simulates the device's state. Next_Reading advances the counter
 * and the saw-tooth step; Answer maps one command byte to its reply frames and changes the pause
 * or counter state.
 */
#include "demo_protocol.h"

namespace tarn::demo {

Frame Make_Frame(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3) {
    // For example, a ping reply 0x90 with d1 = 1 has checksum 0x90 ^ 0x01 = 0x91.
    return {0xAA, 0x55, type, d1, d2, d3, static_cast<std::uint8_t>(type ^ d1 ^ d2 ^ d3)};
}

Frame DemoDevice::Next_Reading() {
    // A slow saw-tooth around 25 °C: 23.0 .. 27.9, in tenths.
    const int tenths = 230 + (FStep++ % 50);
    const Frame f = Make_Frame(kReading, FCounter, static_cast<std::uint8_t>(tenths >> 8),
                               static_cast<std::uint8_t>(tenths & 0xFF));
    // FCounter is 8-bit and wraps from 255 to 0; kReset sets it to 0 but leaves FStep alone.
    ++FCounter;
    return f;
}

std::vector<Frame> DemoDevice::Answer(std::uint8_t command) {
    // For example, kPause 0x11 gets the reply type 0x91.
    const auto reply = static_cast<std::uint8_t>(command | kReplyBit);
    switch (command) {
    case kPing: return {Make_Frame(reply, 1, 0, 0)};
    case kPause: FPaused = true; return {Make_Frame(reply, 0, 0, 0)};
    case kResume: FPaused = false; return {Make_Frame(reply, 0, 0, 0)};
    case kReset: FCounter = 0; return {Make_Frame(reply, 0, 0, 0)};
    case kReadNow: return {Next_Reading()};
    default: return {Make_Frame(kUnknown, command, 0, 0)};
    }
}

} // namespace tarn::demo
