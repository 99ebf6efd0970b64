// Control of script runs in the real window over a fake port: a debug session driven with the
// debugger's commands (breakpoints, stepping, run to cursor, watches, locals, call stack), the
// stop of an endless run, the compile-error caret and a runtime error that holds its line.
#include "app/main_window.h"
#include "monitor/message_seam.h"
#include "scripting/script_debugger.h"
#include "scripting/script_editor.h"
#include "scripting/script_editor_page.h"
#include "scripting/script_run_guard.h"
#include "scripting/templates.h"
#include "serial/fake_com_port.h"
#include "support/wait_for.h"

#include <QAction>
#include <QCheckBox>
#include <QSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tarn {
namespace {

// Line numbers below are the ones the tests name.
const char16_t *const kProgram = u"function Twice(a);\r\n"           // 1
                                 u"begin\r\n"                        // 2
                                 u"  Result := a * 2;\r\n"           // 3
                                 u"end;\r\n"                         // 4
                                 u"\r\n"                             // 5
                                 u"function COM_Receive(B);\r\n"     // 6
                                 u"var i, s;\r\n"                    // 7
                                 u"begin\r\n"                        // 8
                                 u"  s := 0;\r\n"                    // 9
                                 u"  for i := 1 to 3 do\r\n"         // 10
                                 u"    s := s + Twice(i);\r\n"       // 11
                                 u"  Result := B;\r\n"               // 12
                                 u"end;\r\n"                         // 13
                                 u"\r\n"                             // 14
                                 u"function Timer_Function(B);\r\n"  // 15
                                 u"var n;\r\n"                       // 16
                                 u"begin\r\n"                        // 17
                                 u"  n := 0;\r\n"                    // 18
                                 u"  while true do n := n + 1;\r\n"  // 19
                                 u"end;\r\n"                         // 20
                                 u"\r\n"                             // 21
                                 u"begin\r\n"                        // 22
                                 u"end.";                            // 23

// Each test gets a real window over a fake port, with kProgram loaded and "01 02" as the composer
// input. The debugger's attentionNeeded signal plays the queued steps in order.
class ScriptControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TFormMainOptions options;
        options.programDir = dir.path();
        options.userConfigDir = dir.filePath("config");
        auto fake = std::make_unique<test::FakeComPort>();
        port = fake.get();
        window = std::make_unique<TFormMain>(std::move(fake), options);
        window->show();
        QApplication::processEvents();
        window->ScriptPage->replaceScriptText(kProgram);
        window->Memo_Send->setPlainText("01 02");
        // Each pause (or held error) plays the next step, from the event loop.
        QObject::connect(debugger(), &ScriptDebugger::attentionNeeded, window.get(), [this] {
            // Deferring with singleShot(0) runs each step from the event loop after the signal's
            // emitter returns, not inside it. The handler acts only while paused or while a
            // runtime error is held (status 运行出错). Once the steps run out it continues.
            QTimer::singleShot(0, window.get(), [this] {
                if (!debugger()->paused() && debugger()->statusText().indexOf(QStringLiteral("运行出错")) < 0)
                    return;
                if (next < steps.size())
                    steps[next++]();
                else
                    debugger()->actionContinue()->trigger();
            });
        });
    }
    ScriptDebugger *debugger() const { return window->debugger(); }
    void select(const QString &routine) {
        window->ComboBox_FunctionS->setCurrentIndex(window->ComboBox_FunctionS->findText(routine));
    }
    // Tests name lines from 1, and the editor counts rows from 0.
    void cursorTo(int line) { window->ScriptPage->ScrMemo()->setCursorPosition(line - 1, 0); }
    // Finds the "name = value" locals row and returns the part after " = ", for example "s = 12"
    // gives "12". It returns "<missing>" when there is no such row.
    QString local(const QString &name) const {
        for (const QString &row : debugger()->localsRows())
            if (row.startsWith(name + QStringLiteral(" = ")))
                return row.mid(name.size() + 3);
        return QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    test::FakeComPort *port = nullptr;
    std::unique_ptr<TFormMain> window;
    std::vector<std::function<void()>> steps;
    // Index of the next entry of steps to play. Tests check it to count how many pauses occurred.
    size_t next = 0;
};

// A byte array longer than a monitor line stays on one line in the locals and watch rows.
TEST(ScriptDebuggerValues, ByteArraysShowOnOneLine) {
    TBytes bytes;
    QStringList hex;
    for (int i = 0; i < 20; ++i) {
        bytes.push_back(std::uint8_t(i));
        // Each byte is padded to two upper-case hex digits, for example 10 becomes "0A", so the
        // expected row reads "[00 01 … 13]".
        hex << QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    }
    EXPECT_EQ(ScriptDebugger::valueText(Variant::fromBytes(bytes)), u'[' + hex.join(u' ') + u']');
}

// A breakpoint on a line without code snaps to the next statement (7 and 6 both give 9). Toggling
// an existing one removes it and returns -1.
TEST_F(ScriptControlTest, BreakpointOnALineWithoutCodeMovesToTheNextCodeLine) {
    EXPECT_EQ(debugger()->toggleBreakpoint(7), 9); // "var" line
    EXPECT_EQ(debugger()->toggleBreakpoint(9), -1); // removed again
    EXPECT_EQ(debugger()->toggleBreakpoint(6), 9);  // the routine's header: its first statement
    EXPECT_EQ(debugger()->toggleBreakpoint(11), 11);
    EXPECT_EQ(debugger()->breakpointLines(), (std::vector<int>{9, 11}));
    // Markers move with the text: a line inserted above shifts the breakpoints down.
    window->ScriptPage->ScrMemo()->insertAt(QStringLiteral("// note\r\n"), 0, 0);
    EXPECT_EQ(debugger()->breakpointLines(), (std::vector<int>{10, 12}));
    // Nothing after the last statement ("end." of line 24 now): refused, with the reason shown.
    EXPECT_EQ(debugger()->toggleBreakpoint(25), -1);
    EXPECT_NE(debugger()->statusText().indexOf(QStringLiteral("没有可执行代码")), -1);
}

TEST_F(ScriptControlTest, SessionStepsInspectsAndRunsToTheCursor) {
    TRecordingMessageSeam seam;
    select(QStringLiteral("COM_Receive"));
    debugger()->toggleBreakpoint(9);
    debugger()->addWatch(QStringLiteral("s * 10"));
    // "s +" is incomplete, so the second watch shows its error text instead of opening a box.
    debugger()->addWatch(QStringLiteral("s +"));
    std::vector<int> lines;
    QStringList stackInTwice;
    QString aInTwice, sAtEnd, tooltip;
    steps = {
        [&] { lines.push_back(debugger()->pausedLine()); debugger()->actionStepOver()->trigger(); },
        [&] { lines.push_back(debugger()->pausedLine()); debugger()->actionStepOver()->trigger(); },
        [&] {
            lines.push_back(debugger()->pausedLine());
            EXPECT_EQ(local("s"), "0");
            EXPECT_EQ(debugger()->watchValue(0), "0");
            EXPECT_EQ(debugger()->watchValue(1), "〈表达式有误〉"); // an error per watch, no box
            debugger()->actionStepInto()->trigger();
        },
        [&] {
            lines.push_back(debugger()->pausedLine());
            aInTwice = local("a");
            stackInTwice = debugger()->callStackRows();
            debugger()->actionStepOut()->trigger();
        },
        [&] {
            lines.push_back(debugger()->pausedLine());
            cursorTo(12);
            debugger()->actionRunToCursor()->trigger();
        },
        [&] {
            lines.push_back(debugger()->pausedLine());
            sAtEnd = local("s");
            tooltip = debugger()->evaluate(QStringLiteral("s"));
            EXPECT_EQ(debugger()->watchValue(0), "120");
            // TARN_SCREENSHOT=file.png: a picture of the whole display while paused (run the
            // test on a real X server, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb).
            if (const QByteArray shot = qgetenv("TARN_SCREENSHOT"); !shot.isEmpty()) {
                window->activateWindow();
                // A predicate that never holds makes the wait last its whole timeout, which lets
                // the window repaint before the capture.
                test::Wait_For([] { return false; }, 500);
                const int status = std::system(("import -window root '" + shot.toStdString() + "'").c_str());
                EXPECT_EQ(status, 0);
            }
            debugger()->actionContinue()->trigger();
        },
    };
    // trigger returns only after the run ends. Every pause is played inside it, so the checks
    // below see the finished session.
    window->Action_DebugScript->trigger();
    ASSERT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(lines, (std::vector<int>{9, 10, 11, 3, 11, 12}));
    EXPECT_EQ(aInTwice, "1");
    // The call stack lists the innermost frame first, each with its current line.
    EXPECT_EQ(stackInTwice, (QStringList{QStringLiteral("Twice  第 3 行"), QStringLiteral("COM_Receive  第 11 行")}));
    EXPECT_EQ(sAtEnd, "12");
    EXPECT_EQ(tooltip, "12");
    EXPECT_FALSE(debugger()->paused());
    // The run's output echoes the composer bytes "01 02".
    EXPECT_EQ(window->RichEdit->lineText(window->RichEdit->lineCount() - 1), "01 02 ");
}

TEST_F(ScriptControlTest, SteppingWithNothingRunningStartsPausedOnTheFirstLine) {
    TRecordingMessageSeam seam;
    select(QStringLiteral("COM_Receive"));
    int first = -1;
    steps = {[&] {
        first = debugger()->pausedLine();
        debugger()->actionContinue()->trigger();
    }};
    debugger()->actionStepOver()->trigger();
    EXPECT_EQ(first, 9);
    EXPECT_TRUE(seam.records.empty());
    // The next run is not paused.
    window->Action_DebugScript->trigger();
    EXPECT_EQ(next, 1u);
}

// Timer_Function loops forever. After 900 ms the guard reports a long run with Stop enabled, and
// Stop then ends it with one report. The script text is left intact and the next run works.
TEST_F(ScriptControlTest, StopEndsAnEndlessRunOnceAndTheNextRunWorks) {
    TRecordingMessageSeam seam;
    select(QStringLiteral("Timer_Function"));
    bool longRunShown = false;
    QTimer::singleShot(900, window.get(), [&] {
        longRunShown = window->runGuard().longRun() && debugger()->actionStop()->isEnabled();
        debugger()->actionStop()->trigger();
    });
    window->Action_DebugScript->trigger();
    EXPECT_TRUE(longRunShown);
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_NE(seam.records[0].text.indexOf(QStringLiteral("Script stopped by user request")), -1)
        << seam.records[0].text.toStdString();
    EXPECT_EQ(window->ScriptPage->scriptText(), UString(kProgram));
    EXPECT_FALSE(window->runGuard().running());

    select(QStringLiteral("COM_Receive"));
    window->Action_DebugScript->trigger();
    EXPECT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(window->RichEdit->lineText(window->RichEdit->lineCount() - 1), "01 02 ");
}

// While paused, periodic ticks write nothing and are counted as skipped. Offered replies queue up
// to kCapacity, and the 3 beyond it get one report. The queued replies are answered in order after
// Continue.
TEST_F(ScriptControlTest, WhilePausedTicksAreSkippedAndRepliesQueueUpToTheCapacity) {
    TRecordingMessageSeam seam;
    window->Action_ButtonOpenExecute();
    ASSERT_TRUE(port->connected());
    window->CheckBox_ShowCommandForm->click();
    window->Memo_Send->setPlainText("55");
    window->SpinEdit_APP->setValue(5);
    window->CheckBox_Timer_APP->click();
    ASSERT_TRUE(window->Timer_APP->isActive());
    select(QStringLiteral("COM_Receive"));
    debugger()->toggleBreakpoint(9);
    const size_t extra = 3;
    size_t writtenWhilePaused = 0;
    steps = {[&] {
        const size_t before = port->written.size();
        // Blocks offered in the order they came, more than the queue holds.
        for (size_t i = 0; i < TReplyQueue::kCapacity + extra; ++i)
            window->runGuard().offerReply({std::uint8_t(i), std::uint8_t(i >> 8)});
        // A wait whose predicate never holds lasts the full 100 ms, long enough for periodic ticks
        // to fall due.
        test::Wait_For([] { return false; }, 100); // periodic ticks fall due meanwhile
        writtenWhilePaused = port->written.size() - before;
        debugger()->toggleBreakpoint(9);
        debugger()->actionContinue()->trigger();
    }};
    const size_t start = port->written.size();
    window->Action_DebugScript->trigger();
    // Switching the periodic send off after the run means that only replies are written from here
    // on.
    window->CheckBox_Timer_APP->click(); // off, so that only replies are written from now on
    ASSERT_TRUE(test::Wait_For([&] { return window->repliesHandled() == int(TReplyQueue::kCapacity); }, 30000));
    EXPECT_EQ(writtenWhilePaused, 0u);
    EXPECT_GT(window->runGuard().skippedTicks(), 5);
    // One report names the blocks that got no reply.
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, ScriptRunGuard::droppedText(extra));
    // The replies, in order, after whatever the periodic send wrote before the pause.
    test::Wait_For([&] { return port->written.size() >= start + TReplyQueue::kCapacity; });
    std::vector<TBytes> replies;
    // The periodic send writes the single byte 55, so writes of exactly two bytes are the replies.
    for (const TBytes &w : port->written)
        if (w.size() == 2)
            replies.push_back(w);
    ASSERT_EQ(replies.size(), TReplyQueue::kCapacity);
    for (size_t i = 0; i < replies.size(); ++i)
        ASSERT_EQ(replies[i], (TBytes{std::uint8_t(i), std::uint8_t(i >> 8)})) << i;
}

// A compile error puts the caret on its row with a non-zero column and marks the row. The first
// edit removes the mark.
TEST_F(ScriptControlTest, CompileErrorPutsTheCaretOnItUntilTheNextEdit) {
    TRecordingMessageSeam seam;
    window->ScriptPage->replaceScriptText(u"function COM_Receive(B);\r\nbegin\r\n  Result := (B;\r\nend;\r\nbegin end.");
    select(QStringLiteral("COM_Receive"));
    window->Action_DebugScript->trigger();
    ASSERT_EQ(seam.records.size(), 1u);
    ScriptEditor *editor = window->ScriptPage->ScrMemo();
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_GT(index, 0);
    // markersAtLine returns a bit mask, so the error marker is tested as bit kErrorLine.
    EXPECT_TRUE(editor->markersAtLine(2) & (1u << ScriptDebugger::kErrorLine));
    editor->insertAt(QStringLiteral(" "), 0, 0);
    EXPECT_FALSE(editor->markersAtLine(2) & (1u << ScriptDebugger::kErrorLine));
}

TEST_F(ScriptControlTest, RuntimeErrorOfADebugRunHoldsOnTheFailingLine) {
    TRecordingMessageSeam seam;
    window->ScriptPage->replaceScriptText(u"function COM_Receive(B);\r\nvar k;\r\nbegin\r\n  k := 7;\r\n"
                                          u"  Result := B[k];\r\nend;\r\nbegin end.");
    select(QStringLiteral("COM_Receive"));
    QString kAtError;
    bool marked = false;
    steps = {[&] {
        kAtError = local("k");
        marked = window->ScriptPage->ScrMemo()->markersAtLine(4) & (1u << ScriptDebugger::kErrorLine);
        debugger()->actionContinue()->trigger();
    }};
    window->Action_DebugScript->trigger();
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(kAtError, "7");
    EXPECT_TRUE(marked);
    EXPECT_EQ(seam.records.size(), 1u); // reported once, after the hold
}

} // namespace
} // namespace tarn
