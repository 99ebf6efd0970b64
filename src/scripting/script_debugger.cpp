/*
 * A debugging panel beside the script editor: it marks breakpoints, the paused line and error
 * lines in the editor, drives the scripter's virtual machine with continue, step, run-to-cursor,
 * pause and stop commands, and while paused fills the watch, locals and call-stack views. The
 * constructor hooks the scripter's debug, compile-error and runtime-error callbacks, and the
 * destructor clears them; the run guard's start and finish signals keep the status line and
 * command states current. Breakpoints live as editor markers. applyBreakpoints copies them into
 * the script's break list before a run, and toggles made during a run also edit the live list.
 * When nothing runs, a command leaves a pending pause or run-to-line target and emits
 * debugRunRequested; applyBreakpoints then consumes that target. An uncaught runtime error in a
 * debug run holds inside a nested event loop until Continue or Stop.
 */
#include "scripting/script_debugger.h"
#include "i18n/language.h"
#include "i18n/ui_text.h"

#include "codec/hex_codec.h"
#include "engine/host/scripter.h"
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/debug_watches.h"
#include "engine/runtime/run_control.h"
#include "engine/runtime/script_info.h"
#include "scripting/script_editor.h"
#include "scripting/script_run_guard.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarn {

namespace {

QString qs(const UString &s) { return QString::fromStdU16String(s); }

// The compiler names the main block's routine so; the views call it the main program.
QString routineTitle(const UString &name)
{
    // Any other routine name is shown unchanged.
    return name == u"___MAIN___" ? TUi::tr("主程序") : qs(name);
}

// Scintilla marker masks carry one bit per marker number; for example, marker 3 gives 8.
constexpr unsigned kMask(int marker) { return 1u << marker; }

} // namespace

ScriptDebugger::ScriptDebugger(TatCustomScripter &scripter, ScriptEditor *editor, ScriptRunGuard &guard,
                               QWidget *parent)
    : QWidget(parent), scripter_(scripter), editor_(editor), guard_(guard)
{
    setObjectName(QStringLiteral("ScriptDebugger"));
    // Beside the editor it takes what height there is; it never makes the page taller.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    setMinimumWidth(300);
    buildActions();
    buildLayout();

    // The break margin is clickable. Its mask admits only the breakpoint circle and the paused
    // arrow, so the two background markers (paused line and error line) stay off the margin.
    editor_->setMarginType(kBreakMargin, QsciScintilla::SymbolMargin);
    editor_->setMarginWidth(kBreakMargin, 16);
    editor_->setMarginSensitivity(kBreakMargin, true);
    editor_->setMarginMarkerMask(kBreakMargin, int(kMask(kBreakMarker) | kMask(kPausedArrow)));
    editor_->markerDefine(QsciScintilla::Circle, kBreakMarker);
    editor_->setMarkerBackgroundColor(QColor(0xE0, 0x30, 0x30), kBreakMarker);
    editor_->setMarkerForegroundColor(QColor(0xFF, 0x80, 0x80), kBreakMarker);
    editor_->markerDefine(QsciScintilla::RightArrow, kPausedArrow);
    editor_->setMarkerBackgroundColor(QColor(0xFF, 0xD0, 0x20), kPausedArrow);
    editor_->markerDefine(QsciScintilla::Background, kPausedLine);
    editor_->setMarkerBackgroundColor(QColor(0x66, 0x55, 0x10), kPausedLine);
    editor_->markerDefine(QsciScintilla::Background, kErrorLine);
    editor_->setMarkerBackgroundColor(QColor(0x70, 0x18, 0x18), kErrorLine);
    // The value of a name under the mouse pointer while paused.
    editor_->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 600);
    connect(editor_, &QsciScintillaBase::SCN_DWELLSTART, this, &ScriptDebugger::onDwell);
    connect(editor_, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    // Scintilla margin lines count from 0 and toggleBreakpoint counts from 1, hence the +1.
    connect(editor_, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == kBreakMargin)
            toggleBreakpoint(line + 1);
    });
    // A compile error's mark lasts until the next edit.
    connect(editor_, &QsciScintilla::textChanged, this, [this] {
        // While a runtime error is being held, edits leave its mark in place, so the failing line
        // stays visible until the hold ends.
        if (errorLine_ >= 0 && !errorHold_) {
            editor_->markerDeleteAll(kErrorLine);
            errorLine_ = -1;
        }
    });

    // These callbacks capture this; the destructor resets all three, so the scripter keeps no
    // pointer into a destroyed panel.
    scripter_.OnSingleDebugHook = [this](TatCustomScripter &) { onDebugHook(); };
    scripter_.OnCompileError = [this](TatCustomScripter &, UString &, int row, int col, bool &) {
        // probing_ is set while codeLineFrom compiles only to learn which lines have code; errors
        // from that compile are not marked in the editor.
        if (!probing_)
            showCompileError(row, col);
    };
    scripter_.OnRuntimeError = [this](TatCustomScripter &, UString &msg, int row, int col, bool &) {
        onRuntimeError(msg, row, col);
    };
    connect(&guard_, &ScriptRunGuard::longRunStarted, this, [this] {
        setStatus(TUi::tr("脚本运行中… 按 Esc 或 Ctrl+Break 停止"));
        updateActions();
        emit attentionNeeded();
    });
    connect(&guard_, &ScriptRunGuard::runFinished, this, [this] {
        clearPausedMarks();
        setStatus(guard_.skippedTicks() ? TUi::tr("就绪（运行期间跳过定时 %1 次）").arg(guard_.skippedTicks())
                                        : TUi::tr("就绪"));
        updateActions();
    });
    updateActions();
}

ScriptDebugger::~ScriptDebugger()
{
    scripter_.OnSingleDebugHook = nullptr;
    scripter_.OnCompileError = nullptr;
    scripter_.OnRuntimeError = nullptr;
}

void ScriptDebugger::changeEvent(QEvent *event)
{
    // The tool tips add the key to the command's text, so they follow the text's language.
    if (event->type() == QEvent::LanguageChange)
        for (QAction *a : actions())
            if (const QString keys = a->property("shortcutText").toString(); !keys.isEmpty())
                a->setToolTip(Retranslated(a->text()) + QStringLiteral(" (") + keys + u')');
    QWidget::changeEvent(event);
}

void ScriptDebugger::buildActions()
{
    // Every command gets window-wide shortcuts. The first key's native text is kept in the
    // shortcutText property, so changeEvent can rebuild the tooltip in the new language without
    // the shortcut list.
    auto make = [this](const QString &text, const QList<QKeySequence> &keys, auto slot) {
        auto *a = new QAction(text, this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        if (!keys.isEmpty()) {
            a->setProperty("shortcutText", keys.front().toString(QKeySequence::NativeText));
            a->setToolTip(text + QStringLiteral(" (") + a->property("shortcutText").toString() + u')');
        }
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    continue_ = make(TUi::tr("继续"), {QKeySequence(Qt::Key_F9)}, [this] {
        // Continue has three roles. During an error hold it ends the hold, when paused it resumes
        // the machine, and when idle it asks for a new debug run.
        if (errorHold_) {
            errorHoldEnd_ = true;
        } else if (TatVirtualMachine *m = pausedMachine()) {
            m->SetPaused(false);
            showRunning();
        } else if (!guard_.running()) {
            emit debugRunRequested();
        }
    });
    stepOver_ = make(TUi::tr("单步跳过"), {QKeySequence(Qt::Key_F8)}, [this] {
        step([](TatVirtualMachine &m) { m.DebugStepOverLine(); });
    });
    stepInto_ = make(TUi::tr("单步进入"), {QKeySequence(Qt::Key_F7)}, [this] {
        step([](TatVirtualMachine &m) { m.DebugTraceIntoLine(); });
    });
    stepOut_ = make(TUi::tr("跳出函数"), {QKeySequence(Qt::SHIFT | Qt::Key_F8)}, [this] {
        if (TatVirtualMachine *m = pausedMachine())
            m->DebugRunUntilReturn();
    });
    runToCursor_ = make(TUi::tr("运行到光标"), {QKeySequence(Qt::Key_F4)}, [this] {
        int line = 0, index = 0;
        editor_->getCursorPosition(&line, &index);
        const int target = codeLineFrom(line + 1);
        if (target < 0) {
            setStatus(TUi::tr("第 %1 行及以后没有可执行代码").arg(line + 1));
            return;
        }
        if (TatVirtualMachine *m = pausedMachine()) {
            m->DebugRunToLine(target);
        } else if (!guard_.running()) {
            // With no run active, the target waits here until applyBreakpoints turns it into a
            // one-shot break for the requested run.
            runToLine_ = target;
            emit debugRunRequested();
        }
    });
    pause_ = make(TUi::tr("暂停"), {}, [this] {
        if (guard_.running() && !pausedMachine())
            scripter_.SetPaused(true);
    });
    stop_ = make(TUi::tr("停止"),
                 {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Pause),
                  QKeySequence(Qt::CTRL | Qt::Key_Cancel)},
                 [this] {
                     // Stop also ends an error hold. The hold's wait loop leaves as soon as either
                     // the end flag is set or a stop is requested.
                     if (errorHold_)
                         errorHoldEnd_ = true;
                     guard_.requestStop();
                 });
    toggleBreak_ = make(TUi::tr("切换断点"), {QKeySequence(Qt::Key_F5)}, [this] {
        int line = 0, index = 0;
        editor_->getCursorPosition(&line, &index);
        toggleBreakpoint(line + 1);
    });
    debugReply_ = make(TUi::tr("调试编程回复"), {}, [this] { emit debugReplyChanged(debugReply_->isChecked()); });
    debugReply_->setCheckable(true);
    debugReply_->setToolTip(TUi::tr("下一个收到的数据块在调试器中运行（停在 COM_Receive 的第一行）"));
    addWatch_ = make(TUi::tr("添加监视"), {}, [this] {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, TUi::tr("添加监视"), TUi::tr("表达式："), QLineEdit::Normal, {}, &ok);
        if (ok && !text.trimmed().isEmpty())
            addWatch(text.trimmed());
    });
    removeWatch_ = make(TUi::tr("删除监视"), {QKeySequence(Qt::Key_Delete)}, [this] {
        if (QTreeWidgetItem *item = watches_->currentItem())
            removeWatch(watches_->indexOfTopLevelItem(item));
    });
    // Delete removes a watch only while the watch tree has focus, so Delete in the editor still
    // deletes text.
    removeWatch_->setShortcutContext(Qt::WidgetShortcut);
}

void ScriptDebugger::buildLayout()
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("DebuggerToolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Three short rows, so that no command hides in an overflow menu beside a narrow editor.
    for (QAction *a : {continue_, stepOver_, stepInto_, stepOut_})
        toolbar_->addAction(a);
    auto *second = new QToolBar(this);
    second->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {runToCursor_, pause_, stop_})
        second->addAction(a);
    auto *third = new QToolBar(this);
    third->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {toggleBreak_, debugReply_, addWatch_})
        third->addAction(a);

    status_ = new QLabel(TUi::tr("就绪"), this);
    status_->setObjectName(QStringLiteral("DebuggerStatus"));
    status_->setWordWrap(true);

    watches_ = new QTreeWidget(this);
    watches_->setObjectName(QStringLiteral("DebuggerWatches"));
    watches_->setHeaderLabels({TUi::tr("监视表达式"), TUi::tr("值")});
    watches_->setRootIsDecorated(false);
    watches_->addAction(removeWatch_);
    // Editing the expression column re-evaluates at once when paused.
    connect(watches_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == 0)
            refreshWatches();
    });

    locals_ = new QTreeWidget(this);
    locals_->setObjectName(QStringLiteral("DebuggerLocals"));
    locals_->setHeaderLabels({TUi::tr("局部变量与参数"), TUi::tr("值")});
    locals_->setRootIsDecorated(false);

    stack_ = new QListWidget(this);
    stack_->setObjectName(QStringLiteral("DebuggerCallStack"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(watches_);
    split->addWidget(locals_);
    auto *stackBox = new QWidget(this);
    auto *stackLayout = new QVBoxLayout(stackBox);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->addWidget(new QLabel(TUi::tr("调用栈"), stackBox));
    stackLayout->addWidget(stack_);
    split->addWidget(stackBox);

    for (QToolBar *bar : {toolbar_, second, third}) {
        bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; } QToolButton { padding: 1px 4px; }"));
        bar->setIconSize(QSize(1, 1));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    layout->addWidget(toolbar_);
    layout->addWidget(second);
    layout->addWidget(third);
    layout->addWidget(status_);
    layout->addWidget(split, 1);
}

// ---- breakpoints --------------------------------------------------------------------------------

int ScriptDebugger::codeLineFrom(int line)
{
    // The compiled code says which lines have code. While a run is in progress its code is
    // the editor's text as it was when the run started.
    TatVirtualMachine &m = scripter_.CurrentMachine();
    // Only an idle panel recompiles. probing_ mutes the compile-error marking for this compile and
    // is reset on both exits.
    if (!guard_.running()) {
        probing_ = true;
        try {
            scripter_.SetSourceText(editor_->scriptText());
            scripter_.Compile();
            scripter_.ExpandDebugInfo(false);
        } catch (const std::exception &) {
            probing_ = false;
            return line; // a script that does not compile: the line as given
        }
        probing_ = false;
    }
    // A routine's entry alone is no place to stop: the breakpoint goes to its first statement.
    int best = -1;
    for (const TSimplifiedCode *c = m.Script().FirstInstruction(); c; c = c->Next) {
        const int l = SourceLine(c->vDebugInfo);
        if (c->OpCode != inPrepare && l >= line && (best < 0 || l < best))
            best = l;
    }
    return best;
}

int ScriptDebugger::toggleBreakpoint(int line)
{
    if (line < 1)
        return -1;
    // Marker lines are 0-based. An existing mark is removed, and during a run the matching live
    // break is deleted as well.
    if (editor_->markersAtLine(line - 1) & kMask(kBreakMarker)) {
        editor_->markerDelete(line - 1, kBreakMarker);
        if (guard_.running())
            if (TatScriptBreak *b = scripter_.CurrentScript()->Breaks().FindByLine(line))
                scripter_.CurrentScript()->Breaks().Delete(b);
        setStatus(TUi::tr("已删除第 %1 行的断点").arg(line));
        return -1;
    }
    const int target = codeLineFrom(line);
    if (target < 0) {
        setStatus(TUi::tr("第 %1 行及以后没有可执行代码，断点未设置").arg(line));
        return -1;
    }
    // Two lines without code can move to the same target, so no second marker is added there.
    if (!(editor_->markersAtLine(target - 1) & kMask(kBreakMarker)))
        editor_->markerAdd(target - 1, kBreakMarker);
    // ToggleBreak would remove a break that is already there, so it is called only when the target
    // has none.
    if (guard_.running() && !scripter_.CurrentScript()->Breaks().FindByLine(target))
        scripter_.CurrentScript()->Breaks().ToggleBreak(target);
    setStatus(target == line ? TUi::tr("断点设在第 %1 行").arg(target)
                             : TUi::tr("第 %1 行没有代码，断点移到第 %2 行").arg(line).arg(target));
    return target;
}

std::vector<int> ScriptDebugger::breakpointLines() const
{
    std::vector<int> lines;
    // markerFindNext walks the break markers from the top, so the result is 1-based and ascending.
    for (int l = editor_->markerFindNext(0, int(kMask(kBreakMarker))); l >= 0;
         l = editor_->markerFindNext(l + 1, int(kMask(kBreakMarker))))
        lines.push_back(l + 1);
    return lines;
}

void ScriptDebugger::applyBreakpoints()
{
    // The break list is rebuilt from the editor markers, so breaks left from an earlier run or
    // removed since then do not carry over.
    TatScriptBreaks &breaks = scripter_.CurrentScript()->Breaks();
    while (breaks.Count() > 0)
        breaks.Delete(breaks.GetItem(0));
    for (int line : breakpointLines())
        breaks.ToggleBreak(line);
    // The run-to-cursor target is added as an auto-destroy break and reset to -1, so only this one
    // run uses it.
    if (runToLine_ > 0) {
        TatScriptBreak &once = breaks.Add();
        once.SetAutoDestroy(true);
        once.SetLine(runToLine_);
        runToLine_ = -1;
    }
    // A step requested while idle sets this flag; the scripter is paused before the run starts.
    if (pauseAtNextRun_) {
        pauseAtNextRun_ = false;
        scripter_.SetPaused(true);
    }
}

void ScriptDebugger::pauseAtNextRun() { pauseAtNextRun_ = true; }

// ---- watches ------------------------------------------------------------------------------------

void ScriptDebugger::addWatch(const QString &expression)
{
    auto *item = new QTreeWidgetItem(watches_, {expression, QString()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    refreshWatches();
}

void ScriptDebugger::removeWatch(int index) { delete watches_->takeTopLevelItem(index); }

int ScriptDebugger::watchCount() const { return watches_->topLevelItemCount(); }
QString ScriptDebugger::watchText(int index) const { return watches_->topLevelItem(index)->text(0); }
QString ScriptDebugger::watchValue(int index) const { return watches_->topLevelItem(index)->text(1); }

QString ScriptDebugger::evaluate(const QString &expression)
{
    TatVirtualMachine *m = pausedMachine();
    if (!m || expression.trimmed().isEmpty())
        return {};
    // The expression is evaluated as a temporary watch appended to the machine's list. Drop
    // deletes the last entry on every exit, including exceptions, so nothing else may append to
    // the list in between.
    TatDebugWatches &list = m->DebugWatches();
    TatDebugWatch &w = list.Add();
    struct Drop {
        TatDebugWatches &list;
        ~Drop() { list.Delete(list.Count() - 1); }
    } drop{list};
    QString text;
    try {
        w.SetExpression(expression.toStdU16String());
        w.CompileAndEvaluate();
    } catch (const std::exception &) {
    }
    switch (w.WatchStatus()) {
    case wsEvaluated: return valueText(w.LastResult());
    case wsCompileError: return TUi::tr("〈表达式有误〉");
    case wsRuntimeError: return TUi::tr("〈求值出错〉");
    default: return TUi::tr("〈不可用〉");
    }
}

void ScriptDebugger::refreshWatches()
{
    // The blocker stops itemChanged while values are written, so refreshing does not re-enter
    // itself.
    const QSignalBlocker quiet(watches_);
    const bool canEvaluate = pausedMachine() != nullptr;
    for (int i = 0; i < watches_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = watches_->topLevelItem(i);
        // When not paused, every value cell is blanked rather than left showing stale values.
        item->setText(1, canEvaluate ? evaluate(item->text(0)) : QString());
    }
}

// ---- the paused view ----------------------------------------------------------------------------

TatVirtualMachine *ScriptDebugger::pausedMachine() const
{
    // Returns null before CurrentMachine is touched when there is no script or no machine.
    if (!scripter_.CurrentScript() || !scripter_.CurrentScript()->VirtualMachine())
        return nullptr;
    TatVirtualMachine &m = scripter_.CurrentMachine();
    // A pause counts only while the machine is running.
    return m.Running() && m.Paused() ? &m : nullptr;
}

bool ScriptDebugger::paused() const { return pausedMachine() != nullptr; }

void ScriptDebugger::step(const std::function<void(TatVirtualMachine &)> &command)
{
    if (TatVirtualMachine *m = pausedMachine()) {
        command(*m);
    } else if (!guard_.running()) {
        // An idle step starts a debug run that pauses before its first line executes.
        pauseAtNextRun();
        emit debugRunRequested();
    }
}

void ScriptDebugger::onDebugHook()
{
    if (pausedMachine())
        showPaused();
    else
        showRunning();
}

void ScriptDebugger::clearPausedMarks()
{
    editor_->markerDeleteAll(kPausedArrow);
    editor_->markerDeleteAll(kPausedLine);
    pausedLine_ = -1;
}

void ScriptDebugger::showPaused()
{
    TatVirtualMachine &m = *pausedMachine();
    clearPausedMarks();
    // A line of 0 or less places no mark, but the status still names it.
    pausedLine_ = m.DebugExecutionLine();
    if (pausedLine_ > 0) {
        editor_->markerAdd(pausedLine_ - 1, kPausedArrow);
        editor_->markerAdd(pausedLine_ - 1, kPausedLine);
        editor_->ensureLineVisible(pausedLine_ - 1);
    }
    emit attentionNeeded();
    setStatus(TUi::tr("已暂停于第 %1 行").arg(pausedLine_));
    refreshWatches();
    refreshLocals();
    updateActions();
}

void ScriptDebugger::showRunning()
{
    clearPausedMarks();
    locals_->clear();
    stack_->clear();
    if (guard_.running())
        setStatus(TUi::tr("运行中…"));
    updateActions();
}

void ScriptDebugger::refreshLocals()
{
    locals_->clear();
    stack_->clear();
    TatVirtualMachine &m = scripter_.CurrentMachine();
    // Each frame gives one stack row, and the first frame's routine supplies the locals.
    const std::vector<TatVirtualMachine::TFrameInfo> frames = m.CallStack();
    for (const auto &f : frames)
        stack_->addItem(TUi::tr("%1  第 %2 行").arg(routineTitle(f.Prepare->vString)).arg(f.Line));
    if (frames.empty())
        return;
    const auto &top = frames.front();
    const TatRoutineInfo *routine = m.Script().ScriptInfo().RoutineByName(top.Prepare->vString);
    if (!routine)
        return;
    for (const auto &v : routine->Variables()) {
        // Unnamed and #-prefixed variables are skipped.
        if (v->VarName().empty() || v->VarName()[0] == u'#')
            continue;
        QString value;
        try {
            // A variable's slot is the frame's stack base plus its index. deref shows the value
            // behind a reference rather than the reference itself.
            value = valueText(m.StackSlot(top.StackBase + v->VarIndex()).deref());
        } catch (const std::exception &) {
            value = TUi::tr("〈不可用〉");
        }
        new QTreeWidgetItem(locals_, {qs(v->VarName()), value});
    }
}

QStringList ScriptDebugger::localsRows() const
{
    QStringList rows;
    for (int i = 0; i < locals_->topLevelItemCount(); ++i)
        rows << locals_->topLevelItem(i)->text(0) + QStringLiteral(" = ") + locals_->topLevelItem(i)->text(1);
    return rows;
}

QStringList ScriptDebugger::callStackRows() const
{
    QStringList rows;
    for (int i = 0; i < stack_->count(); ++i)
        rows << stack_->item(i)->text();
    return rows;
}

QString ScriptDebugger::statusText() const { return status_->text(); }

void ScriptDebugger::setStatus(const QString &text) { status_->setText(text); }

void ScriptDebugger::updateActions()
{
    // isPaused also counts an error hold. The loop below therefore enables Continue during a hold,
    // while the next three lines keep stepping and run-to-cursor to a truly paused machine.
    const bool isPaused = paused() || errorHold_;
    const bool running = guard_.running();
    stepOut_->setEnabled(paused());
    pause_->setEnabled(running && !isPaused);
    stop_->setEnabled(running);
    for (QAction *a : {continue_, stepOver_, stepInto_, runToCursor_})
        a->setEnabled(!running || isPaused);
    stepOver_->setEnabled(!running || paused());
    stepInto_->setEnabled(!running || paused());
    runToCursor_->setEnabled(!running || paused());
}

void ScriptDebugger::onDwell(int position, int x, int y)
{
    if (!paused() || position < 0)
        return;
    const QString word = editor_->wordAtPoint(QPoint(x, y));
    if (word.isEmpty())
        return;
    // The word under the pointer is evaluated as a watch expression, which works only while
    // paused.
    QToolTip::showText(editor_->viewport()->mapToGlobal(QPoint(x, y)), word + QStringLiteral(" = ") + evaluate(word),
                       editor_);
}

// ---- errors -------------------------------------------------------------------------------------

void ScriptDebugger::showCompileError(int row, int col)
{
    if (row < 1)
        return;
    editor_->markerDeleteAll(kErrorLine);
    editor_->markerAdd(row - 1, kErrorLine);
    errorLine_ = row;
    // Columns arrive 1-based and become 0-based, with column 0 or less clamped to the first
    // column.
    editor_->setCursorPosition(row - 1, col > 0 ? col - 1 : 0);
    editor_->ensureLineVisible(row - 1);
    editor_->setFocus();
}

void ScriptDebugger::onRuntimeError(const UString &msg, int row, int col)
{
    // Only an uncaught error of a debug run holds; a stop never does.
    TatVirtualMachine &m = scripter_.CurrentMachine();
    // Errors are held only in a debug run, only one at a time, never inside a try/except that the
    // script may handle, never after a stop request, and only with a valid row.
    if (!debugRun_ || errorHold_ || m.InTryExcept() > 0 || m.StopRequested() || row < 1)
        return;
    errorHold_ = true;
    errorHoldEnd_ = false;
    editor_->markerDeleteAll(kErrorLine);
    editor_->markerAdd(row - 1, kErrorLine);
    errorLine_ = row;
    editor_->setCursorPosition(row - 1, col > 0 ? col - 1 : 0);
    editor_->ensureLineVisible(row - 1);
    setStatus(TUi::tr("第 %1 行运行出错：%2\n按 F9 继续（报告错误）或停止").arg(row).arg(qs(msg)));
    refreshLocals();
    updateActions();
    emit attentionNeeded();
    guard_.setHolding(true);
    // A nested event loop keeps the window live until Continue or Stop sets the end flag, or until
    // a stop is requested. Returning then lets the error take the scripter's normal course.
    while (!errorHoldEnd_ && !m.StopRequested())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    guard_.setHolding(false);
    errorHold_ = false;
    locals_->clear();
    stack_->clear();
    updateActions();
}

QString ScriptDebugger::valueText(const Variant &value)
{
    const Variant &v = value.deref();
    try {
        if (v.isEmpty())
            return QStringLiteral("Unassigned");
        if (v.isNull())
            return QStringLiteral("Null");
        if (v.isArray()) {
            // A one-dimensional byte array is shown as space-separated hex bytes in brackets.
            if (v.arrayDimCount() == 1 && v.arrayElementType() == varByte)
                return QStringLiteral("[") + qs(Bytes_To_HEXStr(v.toBytes(), u" ")).trimmed() + u']'; // one line in a view row
            QStringList items;
            if (v.arrayDimCount() == 1)
                for (std::int32_t i = v.arrayLowBound(1), hi = v.arrayHighBound(1); i <= hi && items.size() < 64; ++i)
                    items << valueText(v.arrayGet({i}));
            return QStringLiteral("[") + items.join(QStringLiteral(", ")) + u']';
        }
        if (v.type() == varUString)
            return u'\'' + qs(v.toUString()) + u'\'';
        return qs(v.toUString());
    } catch (const std::exception &) {
        return TUi::tr("〈不可用〉");
    }
}

} // namespace tarn
