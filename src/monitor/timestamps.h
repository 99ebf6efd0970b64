#pragma once
// Timestamps for the monitor: the local time of a block's first byte to the millisecond,
// and, on the first block received after a send, how long after the end of that send it
// came ("+3.2 ms"). Off until switched on.
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarn {

// "hh:mm:ss.zzz " for a time in milliseconds since the epoch, as local time.
QString Stamp_Text(std::int64_t msecsSinceEpoch);
// "+3.2 ms": the latency with one decimal.
QString Latency_Text(std::chrono::nanoseconds latency);

class TMonitorTimestamps {
public:
    using Clock = std::chrono::steady_clock;

    void setEnabled(bool on);
    bool enabled() const { return FEnabled; }

    // The prefix for a line appended now: empty while off.
    QString prefix();
    // A write to the port ended now.
    void sendEnded(Clock::time_point when = Clock::now());
    // The marker line of a block received at `when`: ">>>", with the latency since the
    // last send's end when this is the first block since that send (and stamps are on).
    QString receivedMarker(Clock::time_point when = Clock::now());

    // Local time now in milliseconds since the epoch; the zone offset is looked up once a
    // minute, not for every block.
    std::int64_t localNowMs();

private:
    bool FEnabled = false;
    std::optional<Clock::time_point> FSendEnd;
    std::int64_t FOffsetMs = 0;
    std::int64_t FOffsetCheckedAt = INT64_MIN;
};

} // namespace tarn
