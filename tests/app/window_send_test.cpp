// The window's sends to a device that stops reading: nothing waits on the port, the
// counter and the echo follow what the device took, and a stall is reported once.
#include "app/main_window.h"
#include "codec/hex_codec.h"
#include "monitor/message_seam.h"
#include "scripting/script_file_dialogs.h"
#include "serial/fake_com_port.h"
#include "support/wait_for.h"
#include "window_on_fake_port.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::FakeComPort;
using test::Wait_For;

class WindowSendTest : public test::WindowOnFakePort {
protected:
    // Opens the port, sets the writer's timeout, clears the echo, and only then stalls the fake
    // port so the device takes nothing until it is drained.
    void SetUp() override {
        WindowOnFakePort::SetUp();
        Show_Window(true);
        window->portWriter().setTimeoutMs(kTimeoutMs);
        window->Button_RecvClear->click();
        port->stalled = true;
    }

    QString Echo() const { return window->RichEdit->text(); }
    // Formats 16 bytes to a line with space separators, the layout the echo is compared with.
    static QString Hex_Lines(const TBytes &bytes) { return QString::fromStdU16String(ToHex_BYTE(bytes, 16, u" ")); }
    // Runs the event loop for a while, as the user would wait.
    static void Let_Time_Pass(int ms) { Wait_For([] { return false; }, ms); }
    // The file send's dialog goes with the send.
    static bool Gone_In_Time(TFormMain &w) {
        return Wait_For([&] {
            // Deferred deletions are delivered on every poll, so a dialog released with
            // deleteLater is really gone before the search.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.findChild<QProgressDialog *>("FileSendProgress") == nullptr;
        }, 2000);
    }

    // Used both as the writer's timeout and to size the waits, each of which lasts several
    // timeouts.
    static constexpr int kTimeoutMs = 1000;
};

TEST_F(WindowSendTest, AFileToAStalledDeviceKeepsTheWindowFreeAndCountsOnlyWhatTheDeviceTook) {
    TFormMain &w = *window;
    QByteArray file;
    // i * 3 truncated to a char makes the bytes vary with their position, so a byte sent out of
    // order or twice changes the compared content.
    for (int i = 0; i < 10000; ++i)
        file.append(static_cast<char>(i * 3));
    const TBytes content(file.begin(), file.end());
    dialogs.answer = Write_File("big.bin", file);

    w.Action_SendFile->trigger(); // returns with the device taking nothing
    EXPECT_EQ(w.sendCount(), 0u);
    EXPECT_EQ(port->pendingBytes(), TPortWriter::kWindow) << "the port holds one window, not the file";
    EXPECT_TRUE(Echo().isEmpty());
    auto *progress = w.findChild<QProgressDialog *>("FileSendProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(Wait_For([&] { return progress->isVisible(); }, 3000)) << "the progress dialog shows while it waits";

    port->drain(3000);
    // The count follows what the device took, not what was handed to the port.
    EXPECT_EQ(w.sendCount(), 3000u);
    EXPECT_EQ(All_Written(), TBytes(content.begin(), content.begin() + 3000));
    // The echo holds whole lines of what went out, no more.
    const QString echoed = Echo();
    EXPECT_FALSE(echoed.isEmpty());
    // The trimmed echo must be a prefix of the hex of the 3000 bytes sent, so it never runs ahead
    // of them.
    EXPECT_TRUE(Hex_Lines(TBytes(content.begin(), content.begin() + 3000)).startsWith(echoed.trimmed()));

    ASSERT_TRUE(Wait_For([&] { return !seam.records.empty(); }, 5000));
    ASSERT_EQ(seam.records.size(), 1u);
    const QString report = seam.records[0].text;
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_TRUE(report.contains("COM5")) << report.toStdString();
    EXPECT_TRUE(report.contains("超时")) << report.toStdString();
    // The window was refilled after the 3000 bytes went: 4096 wait in the port, the rest was not sent.
    EXPECT_TRUE(report.contains("已发送 3000 / 10000 字节")) << report.toStdString();
    EXPECT_TRUE(report.contains("4096 字节留在串口缓冲区")) << report.toStdString();
    // 10000 - 3000 - 4096 = 2904.
    EXPECT_TRUE(report.contains("其余 2904 字节没有发送")) << report.toStdString();
    EXPECT_FALSE(progress->isVisible());

    // Three more timeouts pass with the port still stalled, and no second report may come.
    Let_Time_Pass(3 * kTimeoutMs);
    EXPECT_EQ(seam.records.size(), 1u) << "a stall is reported once";

    // Nothing was flushed: what the port held goes out when the device reads again, and
    // only then is it counted and echoed.
    port->stalled = false;
    port->drain(100000);
    // 3000 + 4096 = 7096, which is also how far into the file the written bytes and the echo now
    // reach.
    EXPECT_EQ(w.sendCount(), 3000u + 4096u);
    const TBytes out(content.begin(), content.begin() + 7096);
    EXPECT_EQ(All_Written(), out);
    EXPECT_EQ(Echo(), Hex_Lines(out) + "\r\n");
    EXPECT_EQ(seam.records.size(), 1u);
    EXPECT_TRUE(Gone_In_Time(w));
}

TEST_F(WindowSendTest, CancelStopsAFileSendAndCountsWhatTheDeviceStillTakes) {
    TFormMain &w = *window;
    dialogs.answer = Write_File("f.bin", QByteArray(20000, 'x'));
    w.Action_SendFile->trigger();
    auto *progress = w.findChild<QProgressDialog *>("FileSendProgress");
    ASSERT_NE(progress, nullptr);
    // Cancel is clicked while the device is still stalled, before it has taken anything.
    QPushButton *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    port->stalled = false;
    port->drain(100000);
    // Only the bytes handed to the port before the cancel go out, and those are counted.
    EXPECT_EQ(w.sendCount(), TPortWriter::kWindow);
    EXPECT_EQ(All_Written().size(), TPortWriter::kWindow);
    Let_Time_Pass(2 * kTimeoutMs);
    EXPECT_TRUE(seam.records.empty()) << "cancelling is the user's own doing";
    EXPECT_TRUE(Gone_In_Time(w));
}

TEST_F(WindowSendTest, HexAndTextSendsToAStalledDeviceEchoAndCountWhenTheDeviceTakesThem) {
    TFormMain &w = *window;
    struct Case {
        const char *name;
        bool hex;
        QString typed;
        QString echo;
        std::size_t bytes;
    };
    // "AB" goes out as 41 42 and then 0D 0A, four bytes; the hex text parses to three bytes.
    const Case cases[] = {{"hex", true, "01 02\n03", "01 0203", 3}, {"ANSI text", false, "AB", "41 42 0D 0A ", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seam.records.clear();
        w.Button_RecvClear->click();
        w.Label13DblClick();
        port->written.clear();
        // Every case starts from cleared records, echo and written log with the port stalled
        // again; the second case expecting a count of 4 rather than 7 shows that the count starts
        // over too.
        port->stalled = true;
        w.CheckBox_Send->setChecked(c.hex);
        w.Memo_Send->setPlainText(c.typed);
        (c.hex ? w.Action_SendHEX : w.Action_SendANSI)->trigger();
        EXPECT_EQ(w.sendCount(), 0u);
        EXPECT_TRUE(Echo().isEmpty());
        ASSERT_TRUE(Wait_For([&] { return !seam.records.empty(); }, 5000));
        // The same count fills both places: nothing sent, and every byte still waiting in the
        // port.
        const QString expected = QStringLiteral("已发送 0 / %1 字节，%1 字节留在串口缓冲区").arg(c.bytes);
        EXPECT_TRUE(seam.records[0].text.contains(expected)) << seam.records[0].text.toStdString();
        port->stalled = false;
        port->drain(100);
        EXPECT_EQ(w.sendCount(), c.bytes);
        EXPECT_EQ(Echo(), c.echo + "\r\n");
        EXPECT_EQ(seam.records.size(), 1u);
    }
}

TEST_F(WindowSendTest, PeriodicSendsToAStalledDeviceQueueNothingMoreAndStopAfterOneReport) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("7E");
    // A 1 ms period makes many ticks fall while the first send waits.
    w.SpinEdit_APP->setValue(1);
    w.CheckBox_Timer_APP->setChecked(true);
    ASSERT_TRUE(w.Timer_APP->isActive());
    ASSERT_TRUE(Wait_For([&] { return !seam.records.empty(); }, 5000));
    EXPECT_EQ(port->pendingBytes(), 1u) << "ticks behind a waiting send add nothing";
    // After the report the box is unticked and the timer stopped.
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
    EXPECT_FALSE(w.Timer_APP->isActive());
    Let_Time_Pass(3 * kTimeoutMs);
    EXPECT_EQ(seam.records.size(), 1u);
    EXPECT_TRUE(seam.records[0].text.contains("已发送 0 / 1 字节")) << seam.records[0].text.toStdString();
}

TEST_F(WindowSendTest, TheFileSendIsReachableWheneverItIsEnabled) {
    TFormMain &w = *window;
    // With the port taking data, only the dialog that the click opens is being checked.
    port->stalled = false;
    // HEX ticked and nothing typed: the text sends and their split button are off.
    w.CheckBox_Send->setChecked(true);
    w.Memo_Send->clear();
    ASSERT_FALSE(w.Button2->isEnabled());
    ASSERT_TRUE(w.Action_SendFile->isEnabled());
    ASSERT_NE(w.Button_SendFile, nullptr);
    EXPECT_TRUE(w.Button_SendFile->isVisible());
    EXPECT_TRUE(w.Button_SendFile->isEnabled());
    EXPECT_EQ(w.Button_SendFile->text(), "发送文件");
    // An empty answer works as a cancelled dialog; the test only counts that it was asked.
    dialogs.answer.clear();
    w.Button_SendFile->click();
    EXPECT_EQ(dialogs.asked.size(), 1u);

    w.Action_ButtonCloseExecute();
    EXPECT_FALSE(w.Button_SendFile->isEnabled());
}

} // namespace
} // namespace tarn
