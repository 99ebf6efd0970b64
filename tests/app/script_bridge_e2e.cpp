// The programmed reply and the script timer with the real window, the real port and a
// socat pty pair playing the device.
#include "app/main_window.h"
#include "monitor/message_seam.h"
#include "scripting/script_bridge.h"
#include "scripting/script_editor_page.h"
#include "scripting/templates.h"
#include "support/pty_pair.h"
#include "window_on_pty.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::PtyEnd;
using test::Wait_For;

// Each int is truncated to a char, so the string can hold arbitrary byte values, including zero.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

class ScriptBridgeE2E : public test::WindowOnPty {
protected:
    void SetUp() override {
        WindowOnPty::SetUp();
        // If the base SetUp failed fatally, opening with the device is skipped.
        if (HasFatalFailure())
            return;
        Open_With_Device();
    }
    // The last n monitor lines with their colours.
    std::vector<std::pair<QString, TColor>> Tail(qsizetype n) const {
        std::vector<std::pair<QString, TColor>> lines;
        const TMonitorPane &pane = *window->RichEdit;
        const qsizetype count = pane.lineCount();
        for (qsizetype i = std::max<qsizetype>(0, count - n); i < count; ++i)
            lines.emplace_back(pane.lineText(i), pane.lineColour(i));
        return lines;
    }
};

TEST_F(ScriptBridgeE2E, FirstTemplateAnswersABlockWithItsBytesReversed) {
    // The first template reverses each received block: the device sends 1 2 3 and reads back 3 2
    // 1.
    Program_Reply(Template_Receive());
    ASSERT_TRUE(device->write(Bytes({1, 2, 3})));
    ASSERT_TRUE(Wait_For([&] { return window->repliesHandled() == 1; }));
    EXPECT_EQ(device->read(3), Bytes({3, 2, 1}));
    // Pending events are processed so the echo lines are in the pane before Tail reads it.
    QApplication::processEvents();
    // Received data shows in aqua, the script's own output in red, and the reply written to the
    // port in lime.
    const std::vector<std::pair<QString, TColor>> expected = {
        {">>>", clAqua},
        {"01 02 03 ", clAqua},
        {"接收到数据长度: 3", clRed},
        {"01 02 03 ", clRed},
        {"03 02 01 ", clRed},
        {"03 02 01 ", clLime},
    };
    EXPECT_EQ(Tail(6), expected);
    // TARN_SCREENSHOT=file.png keeps a picture of the window for a look at the colours.
    if (const QString shot = qEnvironmentVariable("TARN_SCREENSHOT"); !shot.isEmpty()) {
        window->PageControl1->setCurrentWidget(window->TabSheet_Result);
        // The always-false predicate only pumps events for 300 ms so the window is painted before
        // the grab.
        Wait_For([] { return false; }, 300);
        window->grab().save(shot);
    }
    // A programmed reply is not counted as sent.
    EXPECT_EQ(window->sendCount(), 0u);
    // The streamed text is only evaluated when the check fails, so front() is only called on a
    // non-empty list.
    EXPECT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
}

TEST_F(ScriptBridgeE2E, SecondTemplateCollectsBlocksUntilThirtyBytes) {
    Program_Reply(Template_ReceiveContinuous());
    std::string all;
    // Three blocks of ten bytes carry the values 0 through 29.
    for (int block = 0; block < 3; ++block) {
        std::string bytes;
        for (int i = 0; i < 10; ++i)
            bytes += static_cast<char>(block * 10 + i);
        all += bytes;
        ASSERT_TRUE(device->write(bytes));
        // The test first waits until the whole block is received, then for exactly one more reply.
        // If the pty splits a block, more replies are handled and the message reports it.
        ASSERT_TRUE(Wait_For([&] { return window->recvCount() == static_cast<std::uint32_t>(all.size()); }));
        ASSERT_TRUE(Wait_For([&] { return window->repliesHandled() == block + 1; }))
            << "the pty split a block: " << window->repliesHandled();
        QApplication::processEvents();
        if (block < 2) {
            // An empty result writes nothing and shows as an empty lime line.
            EXPECT_EQ(Tail(1), (std::vector<std::pair<QString, TColor>>{{"", clLime}}));
            // Each block adds 20 non-space characters to the buffer (10 bytes, two hex digits
            // each). For example, after the second block the buffer holds 40.
            EXPECT_EQ(QString::fromStdU16String(window->scriptBridge().programStrings().CODE_Recv_Buf).remove(u' ').size(),
                      (block + 1) * 20);
        }
    }
    // After three blocks the single reply is all 30 bytes in order, and the buffer is emptied.
    EXPECT_EQ(device->read(30), all);
    EXPECT_TRUE(window->scriptBridge().programStrings().CODE_Recv_Buf.empty());
    // The last line, the reply's echo, is lime.
    EXPECT_EQ(Tail(2).back().second, clLime);
    EXPECT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
    // Nothing but the one reply reached the device.
    EXPECT_EQ(device->read(1, 200), "");
}

TEST_F(ScriptBridgeE2E, UntickingReleasesQueuedBlocksWithoutARun) {
    Program_Reply(Template_Receive());
    // Blocks already posted when the box is unticked.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(window.get(), new TComPortBytesEvent(TComPortBytes{{1, 2, 3}}));
    // Program_Reply ticked the box, so this click unticks it while the three posted blocks are
    // still queued.
    window->CheckBox_ShowCommandForm->click();
    QApplication::processEvents();
    EXPECT_EQ(window->repliesHandled(), 0);
    EXPECT_EQ(device->read(1, 300), "");
    // Releasing the queued blocks leaves the result page shown.
    EXPECT_EQ(window->PageControl1->currentWidget(), window->TabSheet_Result);
}

TEST_F(ScriptBridgeE2E, DebugRunsOfBothRoutinesWriteNothingToTheOpenPort) {
    window->ScriptPage->replaceScriptText(Template_Receive());
    // The memo supplies the debug input: COM_Receive turns 01 02 into 02 01, and Timer_Function
    // yields 41 42. Both show in white.
    window->Memo_Send->setPlainText("01 02");
    window->ComboBox_FunctionS->setCurrentIndex(window->ComboBox_FunctionS->findText("COM_Receive"));
    window->Action_DebugScript->trigger();
    EXPECT_EQ(Tail(2), (std::vector<std::pair<QString, TColor>>{{"调试函数出口字节流 R: ", clWhite}, {"02 01 ", clWhite}}));
    window->ComboBox_FunctionS->setCurrentIndex(window->ComboBox_FunctionS->findText("Timer_Function"));
    window->Action_DebugScript->trigger();
    EXPECT_EQ(Tail(2), (std::vector<std::pair<QString, TColor>>{{"调试Timer_Function函数出口字节流 R: ", clWhite},
                                                                {"41 42 ", clWhite}}));
    // Debug runs are neither counted nor written to the port.
    EXPECT_EQ(window->sendCount(), 0u);
    EXPECT_EQ(device->read(1, 300), "");
    EXPECT_TRUE(seam.records.empty()) << seam.records.front().text.toStdString();
}

TEST_F(ScriptBridgeE2E, ScriptTimerSendsAtOnceAndOnEveryTick) {
    window->ScriptPage->replaceScriptText(Template_Receive());
    window->SpinEdit_Timer_Script->setValue(30);
    window->CheckBox_Timer_Script->click();
    // The first run happened inside the click.
    EXPECT_EQ(window->sendCount(), 2u);
    EXPECT_TRUE(window->Timer_Script->isActive());
    EXPECT_FALSE(window->SpinEdit_Timer_Script->isEnabled());
    EXPECT_EQ(window->Timer_Script->interval(), 30);
    // Eight bytes means at least four runs, the one at the click plus timer ticks.
    ASSERT_TRUE(Wait_For([&] { return window->sendCount() >= 8; }));
    window->CheckBox_Timer_Script->click();
    EXPECT_FALSE(window->Timer_Script->isActive());
    EXPECT_TRUE(window->SpinEdit_Timer_Script->isEnabled());
    const std::uint32_t sent = window->sendCount();
    std::string expected;
    // Each run contributes the bytes "AB", so `sent / 2` runs give that many copies.
    for (std::uint32_t i = 0; i < sent / 2; ++i)
        expected += "AB";
    EXPECT_EQ(device->read(sent), expected);
    // Each run shows a timestamped line in white and the hex.
    const auto tail = Tail(2);
    EXPECT_TRUE(tail[0].first.startsWith("调试Timer_Function函数出口字节流 R: ")) << tail[0].first.toStdString();
    // The last run's header line ends with a time of the form hh:mm:ss followed by three digits.
    EXPECT_TRUE(QRegularExpression("R: \\d\\d:\\d\\d:\\d\\d \\d\\d\\d$").match(tail[0].first).hasMatch());
    EXPECT_EQ(tail[1], (std::pair<QString, TColor>{"41 42 ", clWhite}));
    EXPECT_TRUE(seam.records.empty());
}

TEST_F(ScriptBridgeE2E, ScriptTimerStopsWhenTheScriptFailsAtALaterTick) {
    // The script appends 'x' to CODE_Buffer on each run and raises on the third, so runs one and
    // two each send 0x55.
    window->ScriptPage->replaceScriptText(u"function Timer_Function;\r\n"
                                          u"var R: TBytes;\r\n"
                                          u"begin\r\n"
                                          u"  CODE_Buffer := CODE_Buffer + 'x';\r\n"
                                          u"  if Length(CODE_Buffer) = 3 then raise('third tick');\r\n"
                                          u"  SetLength(R, 1);\r\n"
                                          u"  R[0] := $55;\r\n"
                                          u"  Result := R;\r\n"
                                          u"end;\r\n");
    window->SpinEdit_Timer_Script->setValue(20);
    window->CheckBox_Timer_Script->click();
    // The test waits until the failure is reported, which stops the timer and unticks the box.
    ASSERT_TRUE(Wait_For([&] { return !seam.records.empty(); }));
    EXPECT_FALSE(window->CheckBox_Timer_Script->isChecked());
    EXPECT_FALSE(window->Timer_Script->isActive());
    EXPECT_TRUE(window->SpinEdit_Timer_Script->isEnabled());
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "太着急啦");
    EXPECT_TRUE(seam.records[0].text.startsWith("执行Script错误: ")) << seam.records[0].text.toStdString();
    EXPECT_TRUE(seam.records[0].text.contains("third tick"));
    // Only the two successful runs are counted and written.
    EXPECT_EQ(window->sendCount(), 2u);
    EXPECT_EQ(device->read(2), Bytes({0x55, 0x55}));
}

} // namespace
} // namespace tarn
