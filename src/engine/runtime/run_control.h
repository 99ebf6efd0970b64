#pragma once
// Stop and poll requests for the script runs of one host (a scripter owns one). A request
// reaches every machine whose run is in progress by setting a bit in its slow-path flag, so
// the dispatch loop tests nothing more than before. A stop ends the run as a runtime error;
// a poll hands the host a moment on the running thread (a window repaints and reads its
// Stop command there) while a run lasts long.
#include "codec/ustring.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarn {

class TatVirtualMachine;

enum TatStopReason : int { stUser = 1, stTimeLimit = 2 };

class TatRunControl {
public:
    // Runs nested deeper than this (a script calling into another script) are still
    // stopped, but only once the run they nest in sees the request.
    static constexpr int kMaxNesting = 64;

    TatRunControl() = default;
    ~TatRunControl();
    TatRunControl(const TatRunControl &) = delete;
    TatRunControl &operator=(const TatRunControl &) = delete;

    // Ends the run in progress as a runtime error. Safe from any thread and from a signal
    // handler. A request made while nothing runs ends the next run at its first step; the
    // request is forgotten when the outermost run ends.
    void RequestStop(TatStopReason reason = stUser) noexcept;
    bool StopRequested() const noexcept { return FStopReason.load() != 0; }
    // Forgets a request made while nothing runs.
    void ClearStopRequest() noexcept;
    // Whether any run is in progress (of any machine of this host).
    bool Running() const noexcept { return FDepth.load() > 0; }

    // A limit of the outermost run's duration: a run lasting longer is stopped with
    // stTimeLimit. 0 (the default) means none. A helper thread keeps the time.
    void SetTimeLimit(int milliseconds);
    int TimeLimit() const noexcept { return FTimeLimitMs.load(); }
    // Once a run lasts `afterMs`, onPoll is called on the running thread every `everyMs`
    // (between two instructions) until the run ends. An empty onPoll turns polling off.
    void SetPolling(int afterMs, int everyMs, std::function<void()> onPoll);
    // Called by the machine between two instructions after a poll request.
    void DoPoll();
    // How many milliseconds the outermost run in progress has lasted (0 when none runs).
    long long RunMilliseconds() const noexcept;

    // The message of the runtime error that ends a stopped run.
    UString StopMessage() const;
    static UString StopMessage(TatStopReason reason, int limitMs);

    // Machines report the start and end of their outermost run (nested runs of the same
    // machine do not count). Enter marks the machine stopped when a request is pending.
    void Enter(TatVirtualMachine &machine) noexcept;
    void Leave(TatVirtualMachine &machine) noexcept;

private:
    void EnsureTimer();
    void TimerLoop();
    void RequestPollOfRunning() noexcept;

    std::atomic<TatVirtualMachine *> FMachines[kMaxNesting] = {};
    std::atomic<int> FDepth{0};
    std::atomic<int> FStopReason{0};
    std::atomic<int> FTimeLimitMs{0};
    std::atomic<int> FPollAfterMs{0};
    std::atomic<int> FPollEveryMs{0};
    std::atomic<long long> FRunStart{0}; // steady-clock nanoseconds of the outermost run's start
    std::atomic<long long> FRunSerial{0};
    std::function<void()> FOnPoll;
    bool FInPoll = false;

    // The helper thread sleeps until a run starts, then wakes at the poll and limit times.
    std::mutex FMutex;
    std::condition_variable FWake;
    std::thread FTimer;
    bool FQuit = false;
};

} // namespace tarn
