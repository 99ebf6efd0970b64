#include "serial/port_writer.h"

#include "serial/port_messages.h"

#include <algorithm>

namespace tarn {

TPortWriter::TPortWriter(TComPort &port, QObject *parent) : QObject(parent), FPort(port) {
    FStall.setSingleShot(true);
    connect(&FStall, &QTimer::timeout, this, [this] { Fail_All(QString(), true); });
    connect(&FPort, &TComPort::bytesWritten, this, &TPortWriter::On_Written);
    connect(&FPort, &TComPort::writeFailed, this, [this](const QString &message) { Fail_All(message, false); });
    connect(&FPort, &TComPort::connectedChanged, this, [this](bool on) {
        if (!on)
            Close_All();
    });
}

TPortWriter::~TPortWriter() = default;

TPortWriter::TJobId TPortWriter::send(TBytes bytes, TJobHooks hooks) {
    TJob job;
    job.id = FNextId++;
    job.bytes = std::move(bytes);
    job.hooks = std::move(hooks);
    FJobs.push_back(std::move(job));
    const TJobId id = FJobs.back().id;
    Pump();
    Reap();
    return id;
}

void TPortWriter::cancel(TJobId id) {
    for (TJob &job : FJobs)
        if (job.id == id && !job.cut) {
            job.cut = true;
            job.end = TSendEnd::seCancelled;
        }
    Reap();
    Pump();
    Reap();
}

std::size_t TPortWriter::unsentBytes() const {
    std::size_t unsent = 0;
    for (const TJob &job : FJobs)
        unsent += (job.cut ? job.submitted : job.bytes.size()) - job.accepted;
    return unsent;
}

void TPortWriter::Pump() {
    // The port may announce accepted bytes from inside submit; that lands in On_Written,
    // which must not pump again or end sends while this loop walks them.
    if (FPumping)
        return;
    FPumping = true;
    QString failure;
    bool refused = false;
    for (TJob &job : FJobs) {
        if (job.cut)
            continue;
        while (job.submitted < job.bytes.size()) {
            const std::size_t pending = FPort.pendingBytes();
            if (pending >= kWindow)
                break;
            const std::size_t at = job.submitted;
            const std::size_t n = std::min(kWindow - pending, job.bytes.size() - at);
            job.submitted += n;
            try {
                FPort.submit(std::span<const std::uint8_t>(job.bytes.data() + at, n));
            } catch (const EComPort &error) {
                job.submitted = at;
                failure = QString::fromStdU16String(error.message());
                refused = true;
                break;
            }
            if (job.cut)
                break;
        }
        if (refused || FPort.pendingBytes() >= kWindow)
            break;
    }
    FPumping = false;
    if (!refused)
        return;
    // A pulled adapter is the window's to report, as a loss; the sends just end.
    if (FPort.lost()) {
        Close_All();
        return;
    }
    Fail_All(failure, false);
}

void TPortWriter::On_Written(qint64 count) {
    std::size_t remaining = count > 0 ? static_cast<std::size_t>(count) : 0;
    // A hook may send again; no send ends (and leaves the list) while this walks it.
    ++FWalking;
    for (TJob &job : FJobs) {
        if (remaining == 0)
            break;
        const std::size_t k = std::min(remaining, job.submitted - job.accepted);
        if (k == 0)
            continue;
        const std::size_t from = job.accepted;
        job.accepted += k;
        remaining -= k;
        if (job.hooks.accepted)
            job.hooks.accepted(std::span<const std::uint8_t>(job.bytes.data() + from, k));
    }
    --FWalking;
    // Progress: the device is reading, so the stall clock starts again.
    FStall.stop();
    Pump();
    Reap();
}

void TPortWriter::Fail_All(const QString &failure, bool timedOut) {
    TSendTally tally;
    for (TJob &job : FJobs) {
        if (job.cut)
            continue;
        tally.total += job.bytes.size();
        tally.sent += job.accepted;
        tally.waiting += job.submitted - job.accepted;
        job.cut = true;
        job.end = TSendEnd::seFailed;
    }
    FStall.stop();
    if (tally.total == 0)
        return;
    const QString message = timedOut ? Write_Timeout_Message(FPort.deviceName(), tally, FTimeoutMs)
                                     : Write_Failure_Message(failure, tally);
    // What did get out is echoed and counted before the report opens.
    Reap();
    emit failed(message);
}

void TPortWriter::Close_All() {
    for (TJob &job : FJobs) {
        if (!job.cut) {
            job.cut = true;
            job.end = TSendEnd::seClosed;
        }
        // A closed port accepts nothing more of what it held.
        job.submitted = job.accepted;
    }
    Reap();
}

void TPortWriter::Reap() {
    if (FPumping || FWalking > 0)
        return;
    ++FWalking;
    for (auto it = FJobs.begin(); it != FJobs.end();) {
        const bool over = it->accepted == it->bytes.size() || (it->cut && it->accepted == it->submitted);
        if (!over) {
            ++it;
            continue;
        }
        TJob job = std::move(*it);
        it = FJobs.erase(it);
        const TSendEnd how = job.accepted == job.bytes.size() ? TSendEnd::seDone : job.end;
        if (job.hooks.ended)
            job.hooks.ended(how, job.accepted, job.bytes.size());
    }
    --FWalking;
    Arm_Timer();
}

void TPortWriter::Arm_Timer() {
    // Only sends still going count: bytes left in the port by a send that has already
    // failed were reported with it.
    bool live = false;
    for (const TJob &job : FJobs)
        live = live || (!job.cut && job.accepted < job.bytes.size());
    if (!live)
        FStall.stop();
    else if (!FStall.isActive())
        FStall.start(FTimeoutMs);
}

} // namespace tarn
