/*
 * Tests the monitor pane: the grey start-up banner, coloured lines appended below it on black,
 * selections joined by CR, clipboard copies joined by LF, and clearing. Appends are flushed in
 * batches, and each flush moves the view to the end unless scroll lock is holding it. While the
 * view is held, its top line stays put even as the oldest storage is dropped, and an indicator
 * counts what arrives until End or a click on the indicator returns to the end. The message seam
 * is also checked: it records dialogs instead of showing them and puts the previous seam back when
 * it goes away.
 */
#include "monitor/message_seam.h"
#include "monitor/monitor_pane.h"
#include "monitor/scroll_lock.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace tarn {
namespace {

// The colour of the text in a block (a line of the pane).
QColor Line_Colour(const TMonitorPane &pane, int line) { return pane.lineColour(line); }

// Splits on LF, so the pane's open empty last line yields a final empty entry.
QStringList Lines(const TMonitorPane &pane) { return pane.toPlainText().split(u'\n'); }

TEST(MonitorPane, StartsWithTheBannerOnGrey) {
    TMonitorPane pane;
    EXPECT_TRUE(pane.isReadOnly());
    EXPECT_EQ(pane.background(), QColor(73, 73, 73));
    const QStringList lines = Lines(pane);
    ASSERT_EQ(lines.size(), 8); // 3 empty, 4 banner, the open line after them
    EXPECT_EQ(lines[3], QString(18, u' ') + "******************************");
    EXPECT_EQ(lines[4], QString(18, u' ') + "*   编程请仔细阅读帮助说明！  *");
    EXPECT_TRUE(pane.hasVisibleText());
}

TEST(MonitorPane, AppendsColouredLinesBelowTheBannerOnBlack) {
    TMonitorPane pane;
    pane.appendLine(">>>", clAqua);
    pane.appendLine("01 02 03 ", clAqua);
    pane.appendLine("0A 0B \r\n0C", clLime); // a multi-line text adds a line per break
    pane.appendLine("", clWhite);           // an empty text still adds its line
    EXPECT_EQ(pane.background(), QColor(Qt::black));
    const QStringList lines = Lines(pane);
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.mid(7), (QStringList{">>>", "01 02 03 ", "0A 0B ", "0C", "", ""}));
    EXPECT_EQ(Line_Colour(pane, 7), clAqua);
    EXPECT_EQ(Line_Colour(pane, 8), clAqua);
    EXPECT_EQ(Line_Colour(pane, 9), clLime);
    EXPECT_EQ(Line_Colour(pane, 10), clLime);
    // text() ends each line with CRLF, so the empty last append shows as a second CRLF after 0C.
    EXPECT_TRUE(pane.text().endsWith("0C\r\n\r\n"));
}

TEST(MonitorPane, VisibleTextIgnoresBlanksAndControls) {
    TMonitorPane pane;
    pane.clearAll();
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    EXPECT_FALSE(pane.hasVisibleText());
    // Spaces, tabs and line breaks alone do not count as visible text.
    pane.appendLine(" \t\r\n", clAqua);
    EXPECT_FALSE(pane.hasVisibleText());
    pane.appendLine("  x", clAqua);
    EXPECT_TRUE(pane.hasVisibleText());
    pane.clearAll();
    EXPECT_FALSE(pane.hasVisibleText());
}

TEST(MonitorPane, SelectionSeparatesLinesByCR) {
    TMonitorPane pane;
    pane.clearAll();
    pane.appendLine("41 42 ", clAqua);
    pane.appendLine("43", clAqua);
    pane.selectAll();
    // Every line of the selection, the last one included, ends in CR.
    EXPECT_EQ(pane.selectedText(), "41 42 \r43\r");
}

TEST(MonitorPane, ScrollsToTheLastLineOnceTheBurstIsOver) {
    TMonitorPane pane;
    pane.resize(300, 200);
    pane.show();
    for (int i = 0; i < 200; ++i)
        pane.appendLine(QString::number(i), clAqua);
    // Processing events lets the pending flush run and scroll to the end.
    QApplication::processEvents();
    const QScrollBar *bar = pane.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(MonitorPane, MouseSelectsWhatItDragsOverAndCopiesWithLineFeeds) {
    TMonitorPane pane;
    pane.clearAll();
    pane.appendLine("41 42 43", clAqua);
    pane.appendLine("中文 44", clLime);
    pane.resize(400, 200);
    pane.show();
    QApplication::processEvents();
    const QFontMetrics fm(pane.font());
    const int margin = 4, row = fm.lineSpacing(), digit = fm.horizontalAdvance(u'0');
    // Column n of a line lies n digit widths past the 4-pixel margin, so the press at 3*digit
    // lands where 42 starts; y is the middle of the row.
    auto at = [&](int line, int x) { return QPoint(margin + x, line * row + row / 2); };

    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, at(0, 3 * digit));
    QTest::mouseMove(pane.viewport(), at(1, fm.horizontalAdvance("中文")));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, at(1, fm.horizontalAdvance("中文")));
    EXPECT_EQ(pane.selectedText(), "42 43\r中文");
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    // The clipboard gets LF where selectedText has CR.
    EXPECT_EQ(QApplication::clipboard()->text(), "42 43\n中文");

    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, at(0, 7 * digit));
    EXPECT_EQ(pane.selectedText(), "43");
}

TEST(MonitorPane, ClearingDropsTheTextAndTheSelection) {
    TMonitorPane pane;
    for (int i = 0; i < 1000; ++i)
        pane.appendLine("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ", clAqua);
    pane.selectAll();
    // Each line is 16 hex pairs of three characters, 48 in all, so 1000 lines hold more than 48000
    // bytes.
    ASSERT_GT(pane.storageBytes(), 1000u * 48);
    pane.clearAll();
    EXPECT_FALSE(pane.hasSelection());
    EXPECT_EQ(pane.lineCount(), 0);
    EXPECT_EQ(pane.storageBytes(), 0u);
    EXPECT_EQ(pane.selectedText(), "");
}

// A pane in view with more lines than fit, scrolled to the end.
struct ScrolledPane {
    TMonitorPane pane;
    ScrolledPane() {
        pane.resize(400, 200);
        pane.show();
        for (int i = 0; i < 200; ++i)
            pane.appendLine(QString::number(i), clAqua);
        QApplication::processEvents();
    }
    QScrollBar *bar() { return pane.verticalScrollBar(); }
    // Waits two flush intervals so the appended lines reach the view before the scroll bar is
    // checked.
    void more(int lines) {
        for (int i = 0; i < lines; ++i)
            pane.appendLine(QStringLiteral("more"), clAqua);
        QTest::qWait(2 * TMonitorPane::kFlushIntervalMs);
    }
};

TEST(MonitorPane, WithoutScrollLockNewLinesPullTheViewToTheEnd) {
    ScrolledPane p;
    QTest::keyClick(&p.pane, Qt::Key_PageUp);
    // PageUp moves the view off the end; without scroll lock the next flush still brings it back
    // there.
    ASSERT_LT(p.bar()->value(), p.bar()->maximum());
    p.more(3);
    EXPECT_FALSE(p.pane.isHeld());
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());
}

TEST(MonitorPane, ScrollLockHoldsTheViewAndCountsWhatArrivesUntilEnd) {
    ScrolledPane p;
    p.pane.setScrollLock(true);
    QTest::keyClick(&p.pane, Qt::Key_PageUp);
    ASSERT_TRUE(p.pane.isHeld());
    const int held = p.bar()->value();
    const QString top = p.pane.lineText(held);
    p.more(5);
    p.pane.appendHex(std::vector<std::uint8_t>(40, 0xAA), 16, clAqua);
    QTest::qWait(2 * TMonitorPane::kFlushIntervalMs);
    EXPECT_EQ(p.bar()->value(), held);
    EXPECT_EQ(p.pane.lineText(p.bar()->value()), top);
    ASSERT_TRUE(p.pane.scrollLockIndicator()->isVisible());
    // Eight lines arrived while held: the five from more plus 40 bytes at 16 per line, which makes
    // three lines; 40 is the byte count of the hex data.
    EXPECT_EQ(p.pane.scrollLockIndicator()->text(), Scroll_Lock_Text(8, 40));

    QTest::keyClick(&p.pane, Qt::Key_End);
    EXPECT_FALSE(p.pane.isHeld());
    EXPECT_FALSE(p.pane.scrollLockIndicator()->isVisible());
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());
    p.more(1);
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());

    // Scrolling away again and clicking the indicator also returns to the end.
    QTest::keyClick(&p.pane, Qt::Key_PageUp);
    ASSERT_TRUE(p.pane.isHeld());
    QTest::mouseClick(p.pane.scrollLockIndicator(), Qt::LeftButton);
    EXPECT_FALSE(p.pane.isHeld());
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());
}

TEST(MonitorPane, AHeldViewKeepsItsLinesWhileTheOldestAreDropped) {
    ScrolledPane p;
    // A new limit shapes the chunks made from then on: start afresh.
    p.pane.setStorageLimit(16 * 1024);
    p.pane.clearAll();
    p.pane.setScrollLock(true);
    for (int i = 0; i < 300; ++i)
        p.pane.appendHex(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(i)), 16, clAqua);
    QTest::qWait(2 * TMonitorPane::kFlushIntervalMs);
    QTest::keyClick(&p.pane, Qt::Key_PageUp);
    ASSERT_TRUE(p.pane.isHeld());
    const QString top = p.pane.lineText(p.bar()->value());
    const std::uint64_t dropped = p.pane.storage().droppedBytes();
    for (int i = 0; i < 100; ++i)
        p.pane.appendHex(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(i + 1)), 16, clAqua);
    QTest::qWait(2 * TMonitorPane::kFlushIntervalMs);
    ASSERT_GT(p.pane.storage().droppedBytes(), dropped);
    EXPECT_EQ(p.pane.lineText(p.bar()->value()), top);
    EXPECT_EQ(p.pane.lineText(0), TMonitorStorage::droppedText(p.pane.storage().droppedBytes()));
}

TEST(MessageSeam, RecordsInsteadOfBlockingAndRestoresTheDialogs) {
    TMessageSeam *dialogs = &Message_Seam();
    {
        TRecordingMessageSeam seam;
        // The seam answers Cancel instead of showing a dialog, and records the text, caption and
        // type it was given.
        seam.answer = QMessageBox::Cancel;
        EXPECT_EQ(Show_Message(nullptr, "text", "提示", TMsgDlgType::mtInformation), QMessageBox::Cancel);
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].text, "text");
        EXPECT_EQ(seam.records[0].caption, "提示");
        EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtInformation);
    }
    // Leaving the scope puts back the seam that was there before.
    EXPECT_EQ(&Message_Seam(), dialogs);
}

} // namespace
} // namespace tarn
