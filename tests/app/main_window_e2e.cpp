// The real window with the real port against a socat pty pair.
#include "app/main_window.h"
#include "monitor/message_seam.h"
#include "support/pty_pair.h"
#include "window_on_pty.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::PtyEnd;
using test::Wait_For;

// Uses WindowOnPty unchanged: a real window with its port, and the other pty end as the device.
class MainWindowE2E : public test::WindowOnPty {};

TEST_F(MainWindowE2E, TwentyBytesFromTheDeviceShowAsHexAndCount) {
    Open_Listed_Port();
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    std::string bytes;
    // Bytes 0 to 19 fill one sixteen-column row and four bytes of a second.
    for (int i = 0; i < 20; ++i)
        bytes += static_cast<char>(i);
    ASSERT_TRUE(device.write(bytes));
    ASSERT_TRUE(Wait_For([&] { return window->recvCount() == 20; }));
    // Lets queued events run once more before the monitor text is read.
    QApplication::processEvents();
    const QStringList lines = window->RichEdit->toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 4);
    // A full row ends in a space after its last byte, the short row does not, and the trailing ""
    // comes from the text ending in a line break.
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{">>>", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "10 11 12 13", ""}));
    EXPECT_EQ(window->Label_RecvCount->text(), "20");
    EXPECT_TRUE(seam.records.empty());
}

TEST_F(MainWindowE2E, AWriteReachesTheOtherEnd) {
    Open_Listed_Port();
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    window->Write_Comport({0xAA, 0x55, 0x00, 0x10});
    EXPECT_EQ(device.read(4), std::string("\xAA\x55\x00\x10", 4));
    // The settings of the successful open were stored.
    EXPECT_TRUE(QFile::exists(dir.filePath("ComPort.ini")));
}

TEST_F(MainWindowE2E, APulledDeviceGivesOneReportAndTheClosedState) {
    Open_Listed_Port();
    // Destroying the pty pair takes the device away under the open port.
    pair.reset(); // the adapter is pulled
    ASSERT_TRUE(Wait_For([&] { return !window->comPort().connected(); }));
    // Waits a fixed 300 ms, since the condition is never true, so a second report would have time
    // to arrive before the count is checked.
    Wait_For([] { return false; }, 300);
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_TRUE(window->Button_Open->isEnabled());
    EXPECT_FALSE(window->Button_Close->isEnabled());
}

TEST_F(MainWindowE2E, HexSendReachesTheDeviceAndEchoesAsTyped) {
    Open_Listed_Port();
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    window->Memo_Send->setPlainText("aa bb\ncc");
    window->Button_SendHEX->click();
    // The line break is dropped: "aa bb\ncc" gives three bytes, and the echo is the typed text
    // without its break.
    EXPECT_EQ(device.read(3), std::string("\xAA\xBB\xCC", 3));
    EXPECT_EQ(window->RichEdit->lineText(window->RichEdit->lineCount() - 1), "aa bbcc");
    EXPECT_EQ(window->sendCount(), 3u);
    EXPECT_TRUE(seam.records.empty());
}

TEST_F(MainWindowE2E, PeriodicSendRepeatsTheHexAndCountsFromTheSecondSendOn) {
    Open_Listed_Port();
    PtyEnd device(pair->portB());
    ASSERT_TRUE(device.ok());
    window->Memo_Send->setPlainText("aa bb\ncc");
    window->SpinEdit_APP->setValue(20);
    // Ticking the box starts sending every 20 ms and sends once at once; that first send is not
    // counted.
    window->CheckBox_Timer_APP->click();
    EXPECT_EQ(window->sendCount(), 0u);
    ASSERT_TRUE(Wait_For([&] { return window->sendCount() >= 6; }));
    window->CheckBox_Timer_APP->click();
    // The timer is stopped before counting, so count and bytes agree: a count of 6 means two
    // counted sends plus the uncounted first, nine bytes in all.
    const std::uint32_t sends = window->sendCount() / 3 + 1; // the first one uncounted
    std::string expected;
    for (std::uint32_t i = 0; i < sends; ++i)
        expected += "\xAA\xBB\xCC";
    EXPECT_EQ(device.read(expected.size()), expected);
    // The counter only grows by whole three-byte sends.
    EXPECT_EQ(window->sendCount() % 3, 0u);
    EXPECT_TRUE(seam.records.empty());
}

} // namespace
} // namespace tarn
