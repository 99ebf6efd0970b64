#pragma once
// The debugger beside the script editor: breakpoints in the editor's margin, the stepping
// commands, and while paused the paused line, the watches, the locals of the current routine
// and the call stack. It drives the engine's debugging through the window's scripter; the
// desktop machine keeps the event loop running while a run is paused, so every command here
// is an ordinary handler.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarn {

class ScriptEditor;
class ScriptRunGuard;
class TatCustomScripter;
class TatVirtualMachine;

class ScriptDebugger : public QWidget {
    Q_OBJECT
public:
    // Editor markers (QScintilla marker numbers) and the breakpoint margin.
    static constexpr int kBreakMarker = 20;
    static constexpr int kPausedArrow = 21;
    static constexpr int kPausedLine = 22;
    static constexpr int kErrorLine = 23;
    static constexpr int kBreakMargin = 3;

    ScriptDebugger(TatCustomScripter &scripter, ScriptEditor *editor, ScriptRunGuard &guard, QWidget *parent = nullptr);
    ~ScriptDebugger() override;

    // ---- breakpoints (1-based lines) ---------------------------------------------------------
    // Sets or removes the breakpoint of the line. A line without code puts it on the next line
    // with code; without one it is refused with a note in the status line. The line it ended
    // on, or -1 when it was removed or refused.
    int toggleBreakpoint(int line);
    std::vector<int> breakpointLines() const;
    // Puts the editor's breakpoints on the scripter's current script (before every run).
    void applyBreakpoints();

    // ---- watches -----------------------------------------------------------------------------
    void addWatch(const QString &expression);
    void removeWatch(int index);
    int watchCount() const;
    QString watchText(int index) const;  // the expression
    QString watchValue(int index) const; // the value or the error shown for it

    // ---- what the paused view shows ----------------------------------------------------------
    bool paused() const;
    int pausedLine() const { return pausedLine_; }
    // "name = value" rows of the locals view, and the call stack rows, innermost first.
    QStringList localsRows() const;
    QStringList callStackRows() const;
    // The value of an expression in the paused frame as the tooltip shows it; empty when
    // nothing is paused.
    QString evaluate(const QString &expression);
    QString statusText() const;

    // The next run starts paused on its first line (debug the programmed reply, or F7/F8
    // before a run).
    void pauseAtNextRun();
    // Marks a run as a debug run: a runtime error in it pauses on the failing line.
    void setDebugRun(bool on) { debugRun_ = on; }

    // Moves the caret to a compile error and marks its line until the next edit.
    void showCompileError(int row, int col);

    QAction *actionContinue() const { return continue_; }
    QAction *actionStepOver() const { return stepOver_; }
    QAction *actionStepInto() const { return stepInto_; }
    QAction *actionStepOut() const { return stepOut_; }
    QAction *actionRunToCursor() const { return runToCursor_; }
    QAction *actionPause() const { return pause_; }
    QAction *actionStop() const { return stop_; }
    QAction *actionToggleBreakpoint() const { return toggleBreak_; }
    QAction *actionDebugReply() const { return debugReply_; }

    // Formats a value the way the views show it (byte arrays as hex, text quoted).
    static QString valueText(const Variant &value);

signals:
    // F7/F8/F4 with nothing running: start a debug run of the selected routine.
    void debugRunRequested();
    // "debug the programmed reply" was switched on or off.
    void debugReplyChanged(bool on);
    // A run paused, failed in a debug run or has run long: the script page should show.
    void attentionNeeded();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void onDebugHook();
    void onRuntimeError(const UString &msg, int row, int col);
    void showPaused();
    void showRunning();
    void clearPausedMarks();
    void refreshWatches();
    void refreshLocals();
    void updateActions();
    void setStatus(const QString &text);
    void onDwell(int position, int x, int y);
    int codeLineFrom(int line);
    TatVirtualMachine *pausedMachine() const;
    void step(const std::function<void(TatVirtualMachine &)> &command);

    TatCustomScripter &scripter_;
    ScriptEditor *editor_;
    ScriptRunGuard &guard_;
    QAction *continue_ = nullptr, *stepOver_ = nullptr, *stepInto_ = nullptr, *stepOut_ = nullptr,
            *runToCursor_ = nullptr, *pause_ = nullptr, *stop_ = nullptr, *toggleBreak_ = nullptr,
            *debugReply_ = nullptr, *addWatch_ = nullptr, *removeWatch_ = nullptr;
    QToolBar *toolbar_ = nullptr;
    QLabel *status_ = nullptr;
    QTreeWidget *watches_ = nullptr;
    QTreeWidget *locals_ = nullptr;
    QListWidget *stack_ = nullptr;
    int pausedLine_ = -1;
    int errorLine_ = -1;
    bool debugRun_ = false;
    bool probing_ = false;
    bool pauseAtNextRun_ = false;
    int runToLine_ = -1;
    // A runtime error holds its run on the failing line until Continue or Stop.
    bool errorHold_ = false;
    bool errorHoldEnd_ = false;
};

} // namespace tarn
