// The bridge's handlers in the real window over a fake port: debug runs, the script timer's
// refusals, coalesced reply reports, and the objects bound into the scripter.
#include "app/main_window.h"
#include "engine/host/scripter.h"
#include "monitor/message_seam.h"
#include "scripting/script_bridge.h"
#include "scripting/script_editor_page.h"
#include "scripting/templates.h"
#include "serial/fake_com_port.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using Line = std::pair<QString, TColor>;

class ScriptBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A QTemporaryDir removes its directory when the fixture is destroyed, so each test starts
        // from a fresh, empty program and config location.
        ASSERT_TRUE(dir.isValid());
        auto fake = std::make_unique<test::FakeComPort>();
        // The raw pointer is taken before ownership moves into the window, and stays valid for as
        // long as the window lives. Tests use it to feed received blocks and to read what was
        // written.
        port = fake.get();
        TFormMainOptions options;
        options.programDir = dir.path();
        options.userConfigDir = dir.filePath("config");
        window = std::make_unique<TFormMain>(std::move(fake), options);
        // The window is shown and pending events are processed, so the tests act on a window whose
        // startup events have already been handled.
        window->show();
        QApplication::processEvents();
    }
    void Open() {
        window->Action_ButtonOpenExecute();
        ASSERT_TRUE(port->connected());
    }
    std::vector<Line> Tail(qsizetype n) const {
        std::vector<Line> lines;
        const TMonitorPane &pane = *window->RichEdit;
        const qsizetype count = pane.lineCount();
        for (qsizetype i = std::max<qsizetype>(0, count - n); i < count; ++i)
            lines.emplace_back(pane.lineText(i), pane.lineColour(i));
        return lines;
    }
    // findText gives -1 for a name that is not listed, and setting index -1 clears the selection
    // instead of picking some other routine.
    void Select_Function(const QString &name) {
        window->ComboBox_FunctionS->setCurrentIndex(window->ComboBox_FunctionS->findText(name));
    }

    QTemporaryDir dir;
    test::FakeComPort *port = nullptr;
    std::unique_ptr<TFormMain> window;
};

// The Receive template is run in debug mode with the composer text "01\n02" as input. The result
// page shows the input bytes, the script's log lines and the reversed bytes, and nothing reaches
// the port.
TEST_F(ScriptBridgeTest, DebugRunOfComReceiveShowsInputAndOutputAndSendsNothing) {
    TRecordingMessageSeam seam;
    window->ScriptPage->replaceScriptText(Template_Receive());
    window->Memo_Send->setPlainText("01\n02");
    window->PageControl1->setCurrentWidget(window->TabSheet_Program);
    window->Action_DebugScript->trigger();
    // gtest streams the message only when the assertion fails, so front() is read only when a
    // record exists.
    ASSERT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
    // Seven lines are expected: the input header and its bytes, three script log lines (indices 2
    // to 4, only the first colour-checked), then the output header and its bytes.
    const std::vector<Line> tail = Tail(7);
    EXPECT_EQ(tail[0], (Line{"调试函数入口字节流 B: ", clLime}));
    EXPECT_EQ(tail[1], (Line{"0102", clLime}));
    EXPECT_EQ(tail[2].second, clRed); // the script's log lines
    EXPECT_EQ(tail[5], (Line{"调试函数出口字节流 R: ", clWhite}));
    EXPECT_EQ(tail[6], (Line{"02 01 ", clWhite}));
    EXPECT_TRUE(port->written.empty());
    EXPECT_EQ(window->PageControl1->currentWidget(), window->TabSheet_Result);
}

// Timer_Function gets no input, so only the output header, which names the routine, and its bytes
// "41 42 " are expected.
TEST_F(ScriptBridgeTest, DebugRunOfTimerFunctionShowsItsResult) {
    TRecordingMessageSeam seam;
    window->ScriptPage->replaceScriptText(Template_Receive());
    Select_Function("Timer_Function");
    window->Action_DebugScript->trigger();
    ASSERT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
    EXPECT_EQ(Tail(2), (std::vector<Line>{{"调试Timer_Function函数出口字节流 R: ", clWhite}, {"41 42 ", clWhite}}));
    EXPECT_TRUE(port->written.empty());
}

// Each refusal shows exactly one box with the expected caption and adds no monitor line.
TEST_F(ScriptBridgeTest, DebugRunRefusals) {
    struct Case {
        const char *name;
        const char16_t *script;
        const char *composer;
        const char *function;
        const char *text;
        const char *caption;
    };
    // Text nullptr means only the caption is checked. The second case shows that an editor holding
    // only whitespace and a line break is refused like an empty one.
    const Case cases[] = {
        {"bad hex", u"function COM_Receive(B); begin Result := B; end;", "0x", "COM_Receive", nullptr, "着急啦"},
        {"empty editor, COM_Receive", u"  \r\n", "01", "COM_Receive", "没有程序代码可供执行！", "太着急啦"},
        {"empty editor, Timer_Function", u"", "", "Timer_Function", "没有程序代码可供执行！", "太着急啦"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A seam per case restarts the record count, so the size check counts only this case's
        // boxes.
        TRecordingMessageSeam seam;
        window->ScriptPage->replaceScriptText(c.script);
        window->Memo_Send->setPlainText(c.composer);
        Select_Function(c.function);
        // The line count is taken before the run to prove that a refusal writes nothing to the
        // monitor.
        const qsizetype before = window->RichEdit->lineCount();
        window->Action_DebugScript->trigger();
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].caption, c.caption);
        if (c.text) {
            EXPECT_EQ(seam.records[0].text, c.text);
        }
        EXPECT_EQ(window->RichEdit->lineCount(), before);
    }
}

// Debug failures go to the application report with the caption 出错啦. The composer is a valid "01",
// so each failure comes from the script itself.
TEST_F(ScriptBridgeTest, DebugRunFailuresReachTheApplicationReport) {
    TRecordingMessageSeam seam;
    struct Case {
        const char *name;
        const char16_t *script;
        const char *expected;
    };
    // For "result is no array" only the caption is checked, since its text is nullptr.
    const Case cases[] = {
        {"no such routine", u"function Other; begin end;", "Subroutine 'COM_Receive' does not exist in script"},
        {"result is no array", u"function COM_Receive(B); begin end;", nullptr},
        {"compile error", u"function COM_Receive(B); begin Result := ; end;", "Source position"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One seam is shared here, so it is cleared per case to keep the exactly-one check per
        // case.
        seam.records.clear();
        window->ScriptPage->replaceScriptText(c.script);
        window->Memo_Send->setPlainText("01");
        window->Action_DebugScript->trigger();
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].caption, "出错啦");
        if (c.expected) {
            EXPECT_TRUE(seam.records[0].text.contains(c.expected)) << seam.records[0].text.toStdString();
        }
    }
}

// The refused start leaves the timer off, the checkbox unticked and the interval spin box still
// editable.
TEST_F(ScriptBridgeTest, TickingTheScriptTimerWithAnEmptyEditorLeavesItOff) {
    TRecordingMessageSeam seam;
    Open();
    window->ScriptPage->replaceScriptText(u"");
    window->CheckBox_Timer_Script->click();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "没有程序代码可供执行！");
    EXPECT_EQ(seam.records[0].caption, "太着急啦");
    EXPECT_FALSE(window->CheckBox_Timer_Script->isChecked());
    EXPECT_FALSE(window->Timer_Script->isActive());
    EXPECT_TRUE(window->SpinEdit_Timer_Script->isEnabled());
    EXPECT_TRUE(port->written.empty());
}

// Ticking the script timer switches the periodic send off, timer and checkbox both. A
// Timer_Function that raises on its first run then leaves the script timer off too.
TEST_F(ScriptBridgeTest, TheScriptTimerStopsThePeriodicSendAndAFailedFirstRunStartsNothing) {
    TRecordingMessageSeam seam;
    Open();
    window->Memo_Send->setPlainText("aa");
    window->CheckBox_Timer_APP->click();
    ASSERT_TRUE(window->Timer_APP->isActive());
    window->ScriptPage->replaceScriptText(u"function Timer_Function; begin raise('at once'); end;");
    window->CheckBox_Timer_Script->click();
    EXPECT_FALSE(window->Timer_APP->isActive());
    EXPECT_FALSE(window->CheckBox_Timer_APP->isChecked());
    EXPECT_FALSE(window->CheckBox_Timer_Script->isChecked());
    EXPECT_FALSE(window->Timer_Script->isActive());
    ASSERT_EQ(seam.records.size(), 1u);
    // The raised text is carried inside the report after the fixed prefix.
    EXPECT_TRUE(seam.records[0].text.startsWith("执行Script错误: "));
    EXPECT_TRUE(seam.records[0].text.contains("at once"));
    EXPECT_EQ(seam.records[0].caption, "太着急啦");
}

// A report box runs a nested event loop: blocks keep arriving and failing meanwhile.
class ModalSeam : public TRecordingMessageSeam {
public:
    // This one-shot action runs inside messageBox after the record is made. It stands in for
    // events that arrive while a modal box is open.
    std::function<void()> whileOpen;
    QMessageBox::StandardButton messageBox(QWidget *parent, const QString &text, const QString &caption,
                                           TMsgDlgType type, QMessageBox::StandardButtons buttons) override {
        auto answer = TRecordingMessageSeam::messageBox(parent, text, caption, type, buttons);
        if (whileOpen) {
            // The action is moved out and set to nullptr before it is called, since a moved-from
            // std::function is in an unspecified state. This way a box opened by the action itself
            // records without running it again.
            auto once = std::move(whileOpen);
            whileOpen = nullptr;
            once();
        }
        return answer;
    }
};

// A failing block opens a report box, and three more blocks fail while it is open. Those three
// give one summary instead of three boxes.
TEST_F(ScriptBridgeTest, FailingRepliesWhileAReportIsOpenAreSummarisedOnce) {
    ModalSeam seam;
    Open();
    window->ScriptPage->replaceScriptText(u"function COM_Receive(B); begin raise('bad block'); end;");
    window->CheckBox_ShowCommandForm->click();
    // Blocks 0, 1 and 2 arrive and are processed inside the first report box.
    seam.whileOpen = [&] {
        for (int i = 0; i < 3; ++i)
            port->receive({std::uint8_t(i)});
        QApplication::processEvents();
    };
    port->receive({0xFF});
    QApplication::processEvents();
    // 4 is the 0xFF block plus the three delivered while its box was open.
    EXPECT_EQ(window->repliesHandled(), 4);
    ASSERT_EQ(seam.records.size(), 2u);
    EXPECT_TRUE(seam.records[0].text.contains("bad block"));
    // The summary is built from the count of coalesced failures, 3, and the text of the report
    // that was open.
    EXPECT_EQ(seam.records[1].text, TReportCoalescer::summaryText(3, seam.records[0].text));
    EXPECT_EQ(seam.records[1].caption, "出错啦");
    // Once the boxes are closed, the next failure is reported on its own again.
    seam.records.clear();
    port->receive({0x01});
    QApplication::processEvents();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_TRUE(seam.records[0].text.contains("bad block"));
    EXPECT_TRUE(port->written.empty());
}

// A reply with an empty editor is reported with 出错啦, unlike the debug refusals' 太着急啦. Once a
// script exists, later blocks are echoed to the port and to the monitor.
TEST_F(ScriptBridgeTest, AReplyWithAnEmptyEditorIsReportedAndLaterBlocksAreAnswered) {
    TRecordingMessageSeam seam;
    Open();
    window->CheckBox_ShowCommandForm->click();
    window->ScriptPage->replaceScriptText(u"");
    port->receive({0x01});
    QApplication::processEvents();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "没有程序代码可供执行！");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    window->ScriptPage->replaceScriptText(u"function COM_Receive(B); begin Result := B; end;");
    port->receive({0x02});
    QApplication::processEvents();
    ASSERT_EQ(port->written.size(), 1u);
    EXPECT_EQ(port->written[0], (TBytes{0x02}));
    EXPECT_EQ(window->RichEdit->lineText(window->RichEdit->lineCount() - 1), "02 ");
}

// The script's ShowMessage is modal. A block arriving during it starts a second run, which is
// refused and reported, and only block 0x01 is answered.
TEST_F(ScriptBridgeTest, ABlockArrivingDuringAScriptDialogIsRefusedAndReleased) {
    ModalSeam seam;
    Open();
    window->ScriptPage->replaceScriptText(u"function COM_Receive(B); begin ShowMessage('hi'); Result := B; end;");
    window->CheckBox_ShowCommandForm->click();
    seam.whileOpen = [&] {
        port->receive({0x02});
        QApplication::processEvents();
    };
    port->receive({0x01});
    QApplication::processEvents();
    // Both blocks count as handled, including the refused one.
    EXPECT_EQ(window->repliesHandled(), 2);
    // The script's box, then the report of the refused second run.
    ASSERT_EQ(seam.records.size(), 2u);
    EXPECT_EQ(seam.records[0].text, "hi");
    EXPECT_EQ(seam.records[1].text, "Cannot change script source code while script is running.");
    ASSERT_EQ(port->written.size(), 1u);
    EXPECT_EQ(port->written[0], (TBytes{0x01}));
}

// Run_Routine is called on the bridge directly, without the window's actions.
TEST_F(ScriptBridgeTest, ProgramStringsAndApplicationAreBoundIntoScripts) {
    TRecordingMessageSeam seam;
    TScriptBridge &bridge = window->scriptBridge();
    const UString script = u"function COM_Receive(B);\r\n"
                           u"begin\r\n"
                           u"  CODE_Recv_Buf := CODE_Recv_Buf + 'r';\r\n"
                           u"  CODE_Send_Buf := 's';\r\n"
                           u"  CODE_Buffer := Application.ExeName;\r\n"
                           u"  Application.Title := 'from script';\r\n"
                           u"  Result := B;\r\n"
                           u"end;\r\n";
    EXPECT_EQ(bridge.Run_Routine(u"COM_Receive", script, {7}), (TBytes{7}));
    // After two runs CODE_Recv_Buf is "rr", which shows the program strings keep their values
    // between runs.
    EXPECT_EQ(bridge.Run_Routine(u"COM_Receive", script, {8}), (TBytes{8}));
    EXPECT_EQ(bridge.programStrings().CODE_Recv_Buf, u"rr");
    EXPECT_EQ(bridge.programStrings().CODE_Send_Buf, u"s");
    EXPECT_EQ(QString::fromStdU16String(bridge.programStrings().CODE_Buffer), QCoreApplication::applicationFilePath());
    // Application.Title written by the script appears as the application display name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "from script");
    const UString box = u"function COM_Receive(B); begin Result := B; B[0] := Application.MessageBox('q', 'c', 4); Result := B; end;";
    // The answer is set before the run. The expected {7} shows that No reaches the script as 7,
    // which it stores in B[0].
    seam.answer = QMessageBox::No;
    EXPECT_EQ(bridge.Run_Routine(u"COM_Receive", box, {0}), (TBytes{7}));
    ASSERT_EQ(seam.records.size(), 1u);
    // The script's second MessageBox argument becomes the box caption.
    EXPECT_EQ(seam.records[0].caption, "c");
}

} // namespace
} // namespace tarn
