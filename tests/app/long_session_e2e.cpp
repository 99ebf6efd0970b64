// The monitor's long-session tools in the real window on a pty pair: capture of a flood,
// the storage limit, timestamps with latency, and what the window remembers between runs.
#include "app/main_window.h"
#include "app/workspace.h"
#include "monitor/composer_history.h"
#include "monitor/monitor_tools.h"
#include "scripting/script_editor_page.h"
#include "window_on_pty.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <thread>

namespace tarn {
namespace {

using test::PtyEnd;
using test::Wait_For;

// Fixture adding two helpers to WindowOnPty, whose window, pair, dir, seam and Open_Listed_Port
// the tests below use.
class LongSessionE2E : public test::WindowOnPty {
protected:
    TMonitorTools &tools() { return window->monitorTools(); }
    // Counts back from lineCount(), so back = 1 reads the newest line and back = 3 the third
    // newest, whatever the monitor showed before.
    QString Line_From_End(int back) { return window->RichEdit->lineText(window->RichEdit->lineCount() - back); }
};

// Builds n bytes from a linear congruential step on a 32-bit state that wraps modulo 2^32, keeping
// the state's top eight bits each time; the fixed seed 7 makes every run send the same bytes.
// First byte: 7 * 1103515245 + 12345 = 7724619060, which wraps to 3429651764, and 3429651764 >> 24
// = 204 (0xCC). A byte can take any value, so the capture is compared as raw bytes, not as text.
std::string Noise(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t seed = 7;
    for (char &c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

TEST_F(LongSessionE2E, ACaptureOfAFloodHoldsExactlyTheBytesSentWhileTheMonitorStaysBounded) {
    // 262144 bytes, less than a tenth of the 3,000,000 sent below, so the monitor has to drop most
    // of the flood.
    window->RichEdit->setStorageLimit(256 * 1024);
    window->RichEdit->clearAll(); // chunks sized for the new limit from here on
    Open_Listed_Port();
    const QString path = dir.filePath("flood.bin");
    // The capture starts before any byte arrives, so the file should hold the flood from its first
    // byte.
    tools().startCapture(path);
    ASSERT_TRUE(tools().capture().running());
    ASSERT_TRUE(tools().captureLabel()->isVisible());

    const std::string sent = Noise(3 * 1000 * 1000);
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    // The device end writes from a second thread, so this thread stays free to wait in Wait_For,
    // for up to 60 s, until the counter is exactly 3,000,000.
    std::thread writer([&] { device.write(sent); });
    const bool all = Wait_For([&] { return window->recvCount() == sent.size(); }, 60000);
    // Joined before the result is asserted: a failing ASSERT returns from the test, and destroying
    // a still-joinable std::thread calls std::terminate while the lambda still refers to device
    // and sent.
    writer.join();
    ASSERT_TRUE(all) << window->recvCount();
    // Stopping ends the capture and hides its label before the file is opened and read back.
    tools().stopCapture();
    EXPECT_FALSE(tools().captureLabel()->isVisible());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray captured = file.readAll();
    // Size first, so a short or long file fails with the two counts rather than a bare content
    // mismatch.
    ASSERT_EQ(static_cast<std::size_t>(captured.size()), sent.size());
    EXPECT_TRUE(captured == QByteArray::fromStdString(sent));

    // The monitor kept within its limit, says what it dropped, and the counter is exact.
    const TMonitorStorage &store = window->RichEdit->storage();
    // The limit plus 64 KiB of slack: at most 262144 + 65536 = 327680 bytes kept.
    EXPECT_LE(store.storageBytes(), 256u * 1024 + 64 * 1024);
    // 3,000,000 sent minus at most 327680 kept leaves over 2,600,000 dropped, so more than
    // 2,000,000 must be counted.
    EXPECT_GT(store.droppedBytes(), 2000000u);
    // The first line left is the drop notice, built from the exact dropped count.
    EXPECT_EQ(window->RichEdit->lineText(0), TMonitorStorage::droppedText(store.droppedBytes()));
    EXPECT_EQ(window->Label_RecvCount->text(), QString::number(sent.size()));
    // The flood produced no report.
    EXPECT_TRUE(seam.records.empty());
}

TEST_F(LongSessionE2E, TimestampsShowTheTimeOfEveryBlockAndTheLatencyOfTheReply) {
    Open_Listed_Port();
    tools().setTimestamps(true);
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    window->Memo_Send->setPlainText("01 02");
    window->Button_SendHEX->click();
    // Reading the two bytes at the device before it answers puts the reply after the send, so the
    // reply has a latency to show.
    ASSERT_EQ(device.read(2), std::string("\x01\x02", 2));
    ASSERT_TRUE(device.write("\xAA\x55"));
    ASSERT_TRUE(Wait_For([&] { return window->recvCount() == 2; }));
    // A time of day with milliseconds, HH:MM:SS.mmm, followed by one space.
    const QString stamp = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    // Anchors the pattern at both ends, so the whole line has to match.
    auto matches = [&](const QString &pattern, const QString &line) {
        return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(line).hasMatch();
    };
    // The newest three lines are the stamped echo of the send, the stamped receive marker with the
    // time since that send as +N.N ms, and the reply in hex.
    EXPECT_TRUE(matches(stamp + QStringLiteral("01 02"), Line_From_End(3))) << Line_From_End(3).toStdString();
    EXPECT_TRUE(matches(stamp + QStringLiteral(">>> \\+\\d+\\.\\d ms"), Line_From_End(2))) << Line_From_End(2).toStdString();
    EXPECT_EQ(Line_From_End(1), "AA 55 ");

    // A block that follows no send has its time only; and off means the plain lines again.
    ASSERT_TRUE(device.write("\x01"));
    ASSERT_TRUE(Wait_For([&] { return window->recvCount() == 3; }));
    // This marker follows a receive, not a send, so it carries the time and no latency.
    EXPECT_TRUE(matches(stamp + QStringLiteral(">>>"), Line_From_End(2))) << Line_From_End(2).toStdString();
    tools().setTimestamps(false);
    ASSERT_TRUE(device.write("\x02"));
    ASSERT_TRUE(Wait_For([&] { return window->recvCount() == 4; }));
    // With timestamps off, the marker is the bare >>> again.
    EXPECT_EQ(Line_From_End(2), ">>>");
}

TEST_F(LongSessionE2E, TheNextWindowComesBackAsTheLastOneWasLeft) {
    // A typed custom rate is used on open and kept in the specified keys.
    window->Combo2->setEditText("250000");
    Open_Listed_Port();
    EXPECT_EQ(window->comPort().settings().effectiveBaudRate(), 250000);
    // Two sends go into the history; the third text is left unsent in the composer as the draft
    // the next window restores.
    window->Memo_Send->setPlainText("AA 55");
    window->Button_SendHEX->click();
    window->Memo_Send->setPlainText("01 02 03");
    window->Button_SendHEX->click();
    window->Memo_Send->setPlainText("line one\nline two");
    window->ScriptPage->replaceScriptText(u"function Timer_Function: TBytes;\r\nbegin\r\nend;\r\n");
    window->SpinEdit_APP->setValue(250);
    window->SpinEdit_Timer_Script->setValue(40);
    window->SpinEdit_DisplayColums->setValue(24);
    tools().setTimestamps(true);
    tools().setScrollLock(true);
    // Closing and destroying the window writes ComPort.ini, which the checks below read before a
    // second window is built.
    window->close();
    window.reset();

    QFile ini(dir.filePath("ComPort.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.startsWith("[ComPort]\n")) << text.toStdString();
    // A rate outside the list is stored as BaudRate=Custom plus its number in CustomBaudRate.
    EXPECT_TRUE(text.contains("\nBaudRate=Custom\nCustomBaudRate=250000\n"));
    EXPECT_TRUE(text.contains("\n[Workspace]\n"));

    // A second window over the same program dir; extraPorts lists the pty end, so the saved port
    // can be selected.
    TFormMainOptions options;
    options.programDir = dir.path();
    options.userConfigDir = dir.filePath("config");
    options.extraPorts = {QString::fromStdString(pair->portA())};
    TFormMain next(nullptr, options);
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(next.Combo2->currentText(), "250000");
    EXPECT_EQ(next.Memo_Send->toPlainText(), "line one\nline two");
    EXPECT_EQ(next.ScriptPage->scriptText(), u"function Timer_Function: TBytes;\r\nbegin\r\nend;\r\n");
    EXPECT_EQ(next.SpinEdit_APP->value(), 250);
    EXPECT_EQ(next.SpinEdit_Timer_Script->value(), 40);
    EXPECT_EQ(next.SpinEdit_DisplayColums->value(), 24);
    // G_BCount is global and follows the display columns, so the restored 24 shows up there too.
    EXPECT_EQ(G_BCount, 24);
    EXPECT_TRUE(next.monitorTools().Action_Timestamps->isChecked());
    EXPECT_TRUE(next.monitorTools().timestamps().enabled());
    EXPECT_TRUE(next.RichEdit->scrollLock());
    // Newest first: "01 02 03" was sent after "AA 55".
    EXPECT_EQ(next.workspace().history().entries(), (QStringList{"01 02 03", "AA 55"}));

    // Ctrl+Up walks back through the history, Ctrl+Down returns to the draft.
    next.Memo_Send->setFocus();
    QTest::keyClick(next.Memo_Send, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(next.Memo_Send->toPlainText(), "01 02 03");
    QTest::keyClick(next.Memo_Send, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(next.Memo_Send->toPlainText(), "AA 55");
    QTest::keyClick(next.Memo_Send, Qt::Key_Up, Qt::ControlModifier); // no older one
    EXPECT_EQ(next.Memo_Send->toPlainText(), "AA 55");
    // The first Ctrl+Down goes back to "01 02 03", the second past the newest entry to the draft.
    QTest::keyClick(next.Memo_Send, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(next.Memo_Send, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(next.Memo_Send->toPlainText(), "line one\nline two");
    // Puts the global back to its default of 16 columns so later tests do not inherit 24.
    G_BCount = 16;
}

// Sixty texts "0" to "59" leave the newest fifty, "59" down to "10". Re-adding "55" moves it to
// the front instead of storing it twice, so the size stays 50 and "10" stays last.
TEST(ComposerHistory, KeepsTheLastFiftyDistinctTextsNewestFirst) {
    QPlainTextEdit memo;
    TComposerHistory history(memo, nullptr);
    for (int i = 0; i < 60; ++i)
        history.add(QString::number(i));
    history.add(QStringLiteral("55"));
    // Blank text is not added: the front stays "55" and the size stays 50.
    history.add(QStringLiteral("  \r\n"));
    const QStringList entries = history.entries();
    ASSERT_EQ(entries.size(), 50);
    EXPECT_EQ(entries.front(), "55");
    EXPECT_EQ(entries[1], "59");
    EXPECT_EQ(entries.back(), "10");
    EXPECT_EQ(entries.count("55"), 1);
}

TEST(Workspace, TextsWithLineBreaksQuotesAndBackslashesRoundTrip) {
    TWorkspaceState s;
    s.composerText = QStringLiteral("a \"b\"\\c\r\nd ");
    s.history = {QStringLiteral("x\ny"), QStringLiteral("中文")};
    s.showEncoding = QStringLiteral("UTF8");
    s.monitorLimitMiB = 64;
    // The workspace text follows a [ComPort] section, so Parse_Workspace has to find its own
    // section inside a full file.
    const std::string ini = "[ComPort]\nPort=COM3\n" + Format_Workspace(s);
    const TWorkspaceState back = Parse_Workspace(ini);
    EXPECT_EQ(back.composerText, s.composerText);
    EXPECT_EQ(back.history, s.history);
    EXPECT_EQ(back.showEncoding, "UTF8");
    EXPECT_EQ(back.monitorLimitMiB, 64u);
    // Out-of-range numbers keep the defaults.
    const TWorkspaceState bad = Parse_Workspace("[Workspace]\nSendPeriod=0\nDisplayColumns=5000\n");
    // 0 and 5000 lie outside the ranges the window's spin boxes use (1 to 1000000 and 8 to 1000),
    // so the defaults 1000 and 16 remain.
    EXPECT_EQ(bad.sendPeriod, 1000);
    EXPECT_EQ(bad.displayColumns, 16);
}

} // namespace
} // namespace tarn
