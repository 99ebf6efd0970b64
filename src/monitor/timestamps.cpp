/*
 * Formats monitor timestamps from a local clock whose zone offset is cached. It also measures,
 * once per send, the delay from the end of the send to the next block received.
 */
#include "monitor/timestamps.h"

#include <QDateTime>
#include <QTimeZone>

namespace tarn {

QString Stamp_Text(std::int64_t ms) {
    // The caller has folded the zone in: this is local time of day.
    const std::int64_t day = 24LL * 3600 * 1000;
    // C++ % keeps the sign of its operand, so a time before the epoch is shifted back into 0..day.
    std::int64_t t = ms % day;
    if (t < 0)
        t += day;
    const auto h = static_cast<int>(t / 3600000), m = static_cast<int>(t / 60000 % 60),
               s = static_cast<int>(t / 1000 % 60), z = static_cast<int>(t % 1000);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d ", h, m, s, z);
    return QString::fromLatin1(buffer);
}

QString Latency_Text(std::chrono::nanoseconds latency) {
    const double ms = static_cast<double>(latency.count()) / 1e6;
    return QStringLiteral("+%1 ms").arg(ms, 0, 'f', 1);
}

void TMonitorTimestamps::setEnabled(bool on) {
    FEnabled = on;
    // Forgets any pending send end, so a latency never spans a change of the setting.
    FSendEnd.reset();
}

std::int64_t TMonitorTimestamps::localNowMs() {
    const std::int64_t utc = QDateTime::currentMSecsSinceEpoch();
    // The zone offset is looked up again after a minute, or when the clock has gone backwards, so
    // a daylight-saving change shows within a minute.
    if (utc - FOffsetCheckedAt > 60000 || utc < FOffsetCheckedAt) {
        FOffsetMs = static_cast<std::int64_t>(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        FOffsetCheckedAt = utc;
    }
    return utc + FOffsetMs;
}

QString TMonitorTimestamps::prefix() { return FEnabled ? Stamp_Text(localNowMs()) : QString(); }

void TMonitorTimestamps::sendEnded(Clock::time_point when) {
    if (FEnabled)
        FSendEnd = when;
}

QString TMonitorTimestamps::receivedMarker(Clock::time_point when) {
    QString marker = QStringLiteral(">>>");
    if (FEnabled && FSendEnd) {
        marker += u' ' + Latency_Text(when - *FSendEnd);
        // Cleared so that only the first block after a send carries a latency.
        FSendEnd.reset();
    }
    return marker;
}

} // namespace tarn
