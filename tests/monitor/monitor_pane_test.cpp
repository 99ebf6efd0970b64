#include "monitor/message_seam.h"
#include "monitor/monitor_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace tarn {
namespace {

// The colour of the text in a block (a line of the pane).
QColor Line_Colour(const TMonitorPane &pane, int line) { return pane.lineColour(line); }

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
    EXPECT_TRUE(pane.text().endsWith("0C\r\n\r\n"));
}

TEST(MonitorPane, VisibleTextIgnoresBlanksAndControls) {
    TMonitorPane pane;
    pane.clearAll();
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    EXPECT_FALSE(pane.hasVisibleText());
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
    EXPECT_EQ(pane.selectedText(), "41 42 \r43\r");
}

TEST(MonitorPane, ScrollsToTheLastLineOnceTheBurstIsOver) {
    TMonitorPane pane;
    pane.resize(300, 200);
    pane.show();
    for (int i = 0; i < 200; ++i)
        pane.appendLine(QString::number(i), clAqua);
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
    auto at = [&](int line, int x) { return QPoint(margin + x, line * row + row / 2); };

    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, at(0, 3 * digit));
    QTest::mouseMove(pane.viewport(), at(1, fm.horizontalAdvance("中文")));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, at(1, fm.horizontalAdvance("中文")));
    EXPECT_EQ(pane.selectedText(), "42 43\r中文");
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "42 43\n中文");

    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, at(0, 7 * digit));
    EXPECT_EQ(pane.selectedText(), "43");
}

TEST(MonitorPane, ClearingDropsTheTextAndTheSelection) {
    TMonitorPane pane;
    for (int i = 0; i < 1000; ++i)
        pane.appendLine("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ", clAqua);
    pane.selectAll();
    ASSERT_GT(pane.storageBytes(), 1000u * 48);
    pane.clearAll();
    EXPECT_FALSE(pane.hasSelection());
    EXPECT_EQ(pane.lineCount(), 0);
    EXPECT_EQ(pane.storageBytes(), 0u);
    EXPECT_EQ(pane.selectedText(), "");
}

TEST(MessageSeam, RecordsInsteadOfBlockingAndRestoresTheDialogs) {
    TMessageSeam *dialogs = &Message_Seam();
    {
        TRecordingMessageSeam seam;
        seam.answer = QMessageBox::Cancel;
        EXPECT_EQ(Show_Message(nullptr, "text", "提示", TMsgDlgType::mtInformation), QMessageBox::Cancel);
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].text, "text");
        EXPECT_EQ(seam.records[0].caption, "提示");
        EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtInformation);
    }
    EXPECT_EQ(&Message_Seam(), dialogs);
}

} // namespace
} // namespace tarn
