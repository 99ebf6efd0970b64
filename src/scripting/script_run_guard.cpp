/*
 * Implements the bounded reply queue and the run guard. The guard installs a polling callback and
 * a running-changed handler on the scripter when built and removes both when destroyed. Blocks
 * offered while a run is held, paused or polling, or while earlier blocks wait, go into the queue.
 * When a run ends, a posted call emits runFinished and drains the queue one block at a time,
 * reporting any drop count first. poll gives the event loop a turn and marks the first poll of a
 * run as a long run.
 */
#include "scripting/script_run_guard.h"
#include "i18n/ui_text.h"

#include "engine/host/scripter.h"

#include <QCoreApplication>

namespace tarn {

bool TReplyQueue::push(TBytes block)
{
    // A full queue keeps its 4096 blocks and only counts the new one; the next drain reports the
    // count through takeDropped.
    if (blocks_.size() >= kCapacity) {
        ++dropped_;
        return false;
    }
    blocks_.push_back(std::move(block));
    return true;
}

// Precondition: the queue is not empty; drainReplies checks empty() first.
TBytes TReplyQueue::pop()
{
    TBytes b = std::move(blocks_.front());
    blocks_.pop_front();
    return b;
}

std::size_t TReplyQueue::takeDropped()
{
    const std::size_t n = dropped_;
    dropped_ = 0;
    return n;
}

ScriptRunGuard::ScriptRunGuard(TatCustomScripter &scripter, QObject *parent) : QObject(parent), scripter_(scripter)
{
    scripter_.RunControl()->SetPolling(kResponsiveAfterMs, kPollEveryMs, [this] { poll(); });
    scripter_.OnRunningChanged = [this](TatVirtualMachine &) {
        // Only the change to not running matters, and finishPosted_ lets one posted finish absorb
        // repeated notifications.
        if (scripter_.Running() || finishPosted_)
            return;
        // Posted: whoever handles the end (the reply queue) must not run inside the run's unwinding.
        finishPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                finishPosted_ = false;
                // A new run started before this call arrived; its own end posts again.
                if (running())
                    return;
                longRun_ = false;
                emit runFinished();
                drainReplies();
            },
            Qt::QueuedConnection);
    };
}

ScriptRunGuard::~ScriptRunGuard()
{
    // Clears both hooks so the scripter never calls into a destroyed guard.
    scripter_.RunControl()->SetPolling(0, 0, {});
    scripter_.OnRunningChanged = nullptr;
}

bool ScriptRunGuard::running() const { return scripter_.RunControl()->Running(); }

void ScriptRunGuard::requestStop()
{
    if (!running())
        return;
    scripter_.RunControl()->RequestStop();
}

void ScriptRunGuard::setReplyHandler(std::function<void(const TBytes &)> run,
                                     std::function<void(const QString &)> report)
{
    runReply_ = std::move(run);
    reportDropped_ = std::move(report);
}

QString ScriptRunGuard::droppedText(std::size_t count)
{
    return TUi::tr("脚本运行或暂停期间，编程回复队列已满（最多 %1 个数据块），有 %2 个数据块没有回复。")
        .arg(TReplyQueue::kCapacity)
        .arg(count);
}

void ScriptRunGuard::offerReply(TBytes block)
{
    const bool held = running() && (inPoll_ || holding_ > 0 || scripter_.Paused());
    // Once any block waits, later ones queue behind it so arrival order holds; draining_ queues a
    // block offered from inside runReply_ during a drain.
    if (held || !replies_.empty() || draining_) {
        replies_.push(std::move(block));
        return;
    }
    if (runReply_)
        runReply_(block);
    // Blocks that came while it ran follow it.
    drainReplies();
}

void ScriptRunGuard::drainReplies()
{
    // Never drains during a run; the posted finish handler calls again once it ends.
    if (draining_ || running())
        return;
    draining_ = true;
    // The destructor clears draining_ even if runReply_ throws.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{draining_};
    if (const std::size_t dropped = replies_.takeDropped(); dropped && reportDropped_)
        reportDropped_(droppedText(dropped));
    // If answering a block leaves a run in progress, the rest wait for that run's finish.
    while (!replies_.empty() && !running()) {
        const TBytes block = replies_.pop();
        if (runReply_)
            runReply_(block);
    }
}

void ScriptRunGuard::poll()
{
    if (!longRun_) {
        longRun_ = true;
        emit longRunStarted();
    }
    inPoll_ = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{inPoll_};
    // Offers that arrive during this turn see inPoll_ and are queued instead of starting a nested
    // run.
    QCoreApplication::processEvents();
}

} // namespace tarn
