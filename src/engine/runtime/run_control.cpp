/*
 * Keeps a fixed array of the machines whose runs are in progress, indexed by nesting depth, and
 * forwards stop and poll requests to each listed machine. Enter and Leave bracket each outermost
 * run of a machine. The first Enter stamps the start time and a new run serial, and the last Leave
 * clears the pending stop. A helper thread starts the first time a time limit or polling is set.
 * It sleeps while nothing runs and otherwise wakes at the nearer of the deadline and the next
 * poll. It holds the mutex except while waiting, and the first Enter and last Leave take that
 * mutex, so its requests always apply to a run still in progress.
 */
#include "engine/runtime/run_control.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>
#include <chrono>

namespace tarn {

namespace {

// Monotonic nanoseconds, used for run starts, deadlines and poll times alike.
long long nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TatRunControl::~TatRunControl()
{
    {
        // FQuit is set under the mutex so the timer cannot test it and then start waiting after
        // the notify below has already passed.
        std::lock_guard<std::mutex> lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    if (FTimer.joinable())
        FTimer.join();
}

void TatRunControl::RequestStop(TatStopReason reason) noexcept
{
    // Only lock-free atomics here: a signal handler may be the caller.
    FStopReason.store(reason);
    // Depths beyond kMaxNesting have no slot, so only the first kMaxNesting machines are reached
    // directly.
    const int depth = std::min(FDepth.load(), kMaxNesting);
    for (int i = 0; i < depth; ++i)
        if (TatVirtualMachine *m = FMachines[i].load())
            m->RequestStop(reason);
}

void TatRunControl::ClearStopRequest() noexcept
{
    // While a run is in progress the request stays; the outermost Leave clears it instead.
    if (FDepth.load() == 0)
        FStopReason.store(0);
}

void TatRunControl::RequestPollOfRunning() noexcept
{
    const int depth = std::min(FDepth.load(), kMaxNesting);
    for (int i = 0; i < depth; ++i)
        if (TatVirtualMachine *m = FMachines[i].load())
            m->RequestPoll();
}

void TatRunControl::Enter(TatVirtualMachine &machine) noexcept
{
    // A run deeper than kMaxNesting gets no slot but is still counted, so the depth stays balanced
    // with Leave.
    const int depth = FDepth.load();
    if (depth < kMaxNesting)
        FMachines[depth].store(&machine);
    if (depth == 0) {
        std::lock_guard<std::mutex> lock(FMutex);
        FRunStart.store(nowNs());
        // The serial changes on each outermost start, so the timer recomputes the first poll time
        // for the new run.
        FRunSerial.fetch_add(1);
        FDepth.store(1);
    } else {
        FDepth.store(depth + 1);
    }
    // After the machine is listed: a request racing with this start either finds the machine
    // or is seen here.
    if (const int reason = FStopReason.load())
        machine.RequestStop(static_cast<TatStopReason>(reason));
    // Wakes a timer that was sleeping because nothing was running.
    if (depth == 0 && FTimer.joinable())
        FWake.notify_all();
}

void TatRunControl::Leave(TatVirtualMachine &) noexcept
{
    // A Leave without a matching Enter would give -1; max keeps the depth at 0, and the slot clear
    // below is skipped.
    const int depth = FDepth.load() - 1;
    if (depth == 0) {
        // Under the lock: the timer never stops or polls a run that has ended.
        std::lock_guard<std::mutex> lock(FMutex);
        FDepth.store(0);
        FStopReason.store(0);
        FRunStart.store(0);
    } else {
        FDepth.store(std::max(depth, 0));
    }
    // Clears the same index that the matching Enter filled: Enter at depth 2 used slot 2, and this
    // Leave computes 3 - 1 = 2.
    if (depth >= 0 && depth < kMaxNesting)
        FMachines[depth].store(nullptr);
}

void TatRunControl::SetTimeLimit(int milliseconds)
{
    // A negative limit becomes 0, meaning no limit. The notify lets a waiting timer recompute its
    // deadline.
    FTimeLimitMs.store(std::max(milliseconds, 0));
    if (milliseconds > 0)
        EnsureTimer();
    FWake.notify_all();
}

void TatRunControl::SetPolling(int afterMs, int everyMs, std::function<void()> onPoll)
{
    const bool on = static_cast<bool>(onPoll);
    FOnPoll = std::move(onPoll);
    FPollAfterMs.store(on ? std::max(afterMs, 0) : 0);
    // An interval is forced to at least 1 ms because 0 is what the timer reads as polling off; for
    // example, SetPolling(500, 0, f) stores 500 and 1.
    FPollEveryMs.store(on ? std::max(everyMs, 1) : 0);
    if (on)
        EnsureTimer();
    FWake.notify_all();
}

void TatRunControl::DoPoll()
{
    // A poll that runs a nested script (a window dispatching events) polls no further.
    if (FInPoll || !FOnPoll)
        return;
    // The Reset destructor clears the flag even when FOnPoll throws.
    FInPoll = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FInPoll};
    FOnPoll();
}

long long TatRunControl::RunMilliseconds() const noexcept
{
    const long long start = FRunStart.load();
    // Truncates: a run 1,999,999 ns old reports 1 ms.
    return start ? (nowNs() - start) / 1000000 : 0;
}

UString TatRunControl::StopMessage() const
{
    // With no request pending, the message is the user-stop one.
    return StopMessage(static_cast<TatStopReason>(FStopReason.load() ? FStopReason.load() : int(stUser)),
                       FTimeLimitMs.load());
}

UString TatRunControl::StopMessage(TatStopReason reason, int limitMs)
{
    if (reason != stTimeLimit)
        return u"Script stopped by user request";
    if (limitMs <= 0)
        return u"Script stopped: time limit exceeded";
    return FormatMessage(u"Script stopped: time limit of %d ms exceeded", {limitMs});
}

void TatRunControl::EnsureTimer()
{
    // The thread is created at most once and runs until the destructor joins it.
    if (!FTimer.joinable())
        FTimer = std::thread([this] { TimerLoop(); });
}

void TatRunControl::TimerLoop()
{
    using namespace std::chrono;
    std::unique_lock<std::mutex> lock(FMutex);
    // -1 matches no serial, so the first run seen sets nextPollNs.
    long long serial = -1;
    long long nextPollNs = 0;
    while (!FQuit) {
        if (FDepth.load() == 0) {
            FWake.wait(lock);
            continue;
        }
        const long long start = FRunStart.load();
        if (FRunSerial.load() != serial) {
            serial = FRunSerial.load();
            // The first poll comes afterMs after the start: a run started at 10 s with afterMs 500
            // polls first at 10.5 s.
            nextPollNs = start + FPollAfterMs.load() * 1000000LL;
        }
        const long long now = nowNs();
        // Without a limit or polling, the thread still wakes at least once a second.
        long long wakeNs = now + 1000000000LL;
        if (const int limit = FTimeLimitMs.load()) {
            const long long deadline = start + limit * 1000000LL;
            if (now >= deadline) {
                // A stop already pending is not replaced by stTimeLimit.
                if (!FStopReason.load())
                    RequestStop(stTimeLimit);
            } else {
                wakeNs = std::min(wakeNs, deadline);
            }
        }
        if (const int every = FPollEveryMs.load()) {
            if (now >= nextPollNs) {
                RequestPollOfRunning();
                // The next poll is counted from now, not from the missed time, so a late wake-up
                // gives one poll rather than a burst.
                nextPollNs = now + every * 1000000LL;
            }
            // The wait below lasts at least 0.1 ms, even when a time is already due.
            wakeNs = std::min(wakeNs, nextPollNs);
        }
        // The lock is released while waiting; Leave takes it, so a request made here
        // always belongs to the run that is still in progress.
        FWake.wait_for(lock, nanoseconds(std::max(wakeNs - nowNs(), 100000LL)));
    }
}

} // namespace tarn
