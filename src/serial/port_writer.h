#pragma once
// Every send goes to the port through here, without ever waiting on it.
//
// Sends queue up in order and are fed to the port a window at a time, so no more than the
// window sits in the port's own buffer. Each send hears of every piece the device accepted,
// in order, and of its end; what the device did not accept is never counted as sent. When
// the device takes nothing for timeoutMs() while bytes wait, or the system refuses them,
// every queued send ends at once and `failed` reports them together, once, with how many
// bytes of how many went out. Nothing is flushed: bytes already in the port's buffer still
// go out when the device reads again, and their sends hear of them then.
#include "serial/com_port.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <list>
#include <span>

namespace tarn {

class TPortWriter : public QObject {
    Q_OBJECT
public:
    using TJobId = std::uint64_t;
    enum class TSendEnd { seDone, seCancelled, seFailed, seClosed };
    struct TJobHooks {
        // A piece the device accepted; pieces come in order and make up the stream's prefix.
        std::function<void(std::span<const std::uint8_t> piece)> accepted;
        // The send is over; `sent` of `total` bytes were accepted (all of them for seDone).
        std::function<void(TSendEnd how, std::size_t sent, std::size_t total)> ended;
    };

    explicit TPortWriter(TComPort &port, QObject *parent = nullptr);
    ~TPortWriter() override;

    // Queues the bytes. An empty stream ends (seDone) before this returns.
    TJobId send(TBytes bytes, TJobHooks hooks);
    // Stops a send: what the port has not taken is dropped, what it holds still counts.
    void cancel(TJobId id);
    // Bytes queued or in the port's buffer, not yet accepted by the device.
    std::size_t unsentBytes() const;
    bool busy() const { return !FJobs.empty(); }

    int timeoutMs() const { return FTimeoutMs; }
    void setTimeoutMs(int ms) { FTimeoutMs = ms; }
    static constexpr int kDefaultTimeoutMs = 10000;
    // At most this much is handed to the port ahead of the device.
    static constexpr std::size_t kWindow = 4096;

signals:
    // Sends ended by a timeout or a refused write; one message for all of them.
    void failed(const QString &message);

private:
    struct TJob {
        TJobId id = 0;
        TBytes bytes;
        std::size_t submitted = 0;
        std::size_t accepted = 0;
        bool cut = false; // cancelled or failed: nothing more is submitted
        TSendEnd end = TSendEnd::seDone;
        TJobHooks hooks;
    };

    void Pump();
    void On_Written(qint64 count);
    void Fail_All(const QString &failure, bool timedOut);
    void Close_All();
    // Ends the sends that are over (in order) and rearms the stall timer.
    void Reap();
    void Arm_Timer();

    TComPort &FPort;
    std::list<TJob> FJobs;
    TJobId FNextId = 1;
    int FTimeoutMs = kDefaultTimeoutMs;
    QTimer FStall;
    bool FPumping = false;
    int FWalking = 0; // loops over FJobs under way; sends end only when none is
};

} // namespace tarn
