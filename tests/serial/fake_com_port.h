#pragma once
// A TComPort for tests: records settings, opens and writes, and lets the test play the
// device (incoming bytes, open refusals, a pulled adapter). Modem lines are visible here,
// which a pty cannot show.
#include "serial/com_port.h"

#include <deque>
#include <optional>
#include <vector>

namespace tarn::test {

class FakeComPort : public TComPort {
    Q_OBJECT
public:
    void setSettings(const TComPortSettings &settings) override;
    void open() override;
    void close() override;
    bool connected() const override { return FOpen; }
    std::size_t write(const TBytes &bytes) override;
    void submit(std::span<const std::uint8_t> bytes) override;
    std::size_t pendingBytes() const override { return FPending.size(); }
    TBytes read(int count) override;

    // The device side.
    void receive(const TBytes &bytes); // bytes arrive; raises rxChar
    void pull(const QString &message); // the adapter disappears
    // A stalled device: submitted bytes wait until `drain` lets up to `count` of them out.
    bool stalled = false;
    void drain(std::size_t count);
    void failPending(const QString &message); // the system refuses what waits

    std::optional<QString> loseOnWrite; // the next write finds the adapter gone
    std::optional<QString> failWrite;   // writes fail with this message, the adapter stays

    std::optional<QString> refuseOpen;  // open() throws with this message
    std::optional<QString> refuseClose; // close() throws with this message
    std::vector<TComPortSettings> settingsApplied;
    std::vector<TComPortSettings> settingsAtOpen;
    std::vector<TBytes> written;
    int closeCount = 0;

private:
    bool FOpen = false;
    std::deque<std::uint8_t> FIncoming;
    std::deque<std::uint8_t> FPending;
};

} // namespace tarn::test
