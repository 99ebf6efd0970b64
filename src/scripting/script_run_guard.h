#pragma once
// What the window needs while a script runs on its thread: after half a second of one run the
// event loop gets a turn every few milliseconds (so the window repaints and its Stop command
// works), received blocks wait in order for the run to end, and timer ticks that fall due
// meanwhile are skipped and counted instead of piling up.
#include "codec/ustring.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>

namespace tarn {

class TatCustomScripter;

// Blocks for the programmed reply that arrive while a run is in progress or paused.
class TReplyQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    // False when the queue is full: the block is dropped and counted.
    bool push(TBytes block);
    bool empty() const { return blocks_.empty(); }
    std::size_t size() const { return blocks_.size(); }
    TBytes pop();
    // Blocks dropped since the last call (which resets the count).
    std::size_t takeDropped();
    void clear() { blocks_.clear(); }

private:
    std::deque<TBytes> blocks_;
    std::size_t dropped_ = 0;
};

class ScriptRunGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kResponsiveAfterMs = 500;
    static constexpr int kPollEveryMs = 40;

    explicit ScriptRunGuard(TatCustomScripter &scripter, QObject *parent = nullptr);
    ~ScriptRunGuard() override;

    // A run of the scripter is in progress (running, paused, or inside a script's dialog).
    bool running() const;
    // The run in progress has lasted long enough to show the running state.
    bool longRun() const { return longRun_; }
    // Ends the run in progress as a runtime error; a paused run leaves its pause.
    void requestStop();

    // A periodic tick that fell due during a run: counted, not run.
    void skipTick() { ++skippedTicks_; }
    int skippedTicks() const { return skippedTicks_; }

    // The programmed reply: `run` answers one block (and reports its own failures);
    // `report` shows that blocks were dropped because the queue was full.
    void setReplyHandler(std::function<void(const TBytes &)> run, std::function<void(const QString &)> report);
    // Answers the block now, or queues it while a run is paused, held or taking its turn of
    // the event loop after a long run, or while earlier blocks wait, so blocks are answered
    // one at a time in the order they arrived. (A block that comes while a script's own
    // dialog is open runs at once and is refused as a run during a run.)
    void offerReply(TBytes block);
    TReplyQueue &replies() { return replies_; }
    // A run held outside the engine's pause (a runtime error shown on its line) holds replies too.
    void setHolding(bool on) { holding_ += on ? 1 : -1; }
    static QString droppedText(std::size_t count);

signals:
    // The run in progress has lasted kResponsiveAfterMs.
    void longRunStarted();
    // No run is in progress any more; delivered from the event loop, never inside the run.
    void runFinished();

private:
    void poll();
    void drainReplies();

    TatCustomScripter &scripter_;
    TReplyQueue replies_;
    bool longRun_ = false;
    bool finishPosted_ = false;
    int skippedTicks_ = 0;
    bool draining_ = false;
    bool inPoll_ = false;
    int holding_ = 0;
    std::function<void(const TBytes &)> runReply_;
    std::function<void(const QString &)> reportDropped_;
};

} // namespace tarn
