// The real window over a fake port: the receive monitor's commands, the send composer
// and the periodic sender.
#include "app/main_window.h"
#include "codec/ansi.h"
#include "codec/hex_codec.h"
#include "monitor/message_seam.h"
#include "scripting/script_editor_page.h"
#include "scripting/script_file_dialogs.h"
#include "serial/fake_com_port.h"
#include "window_on_fake_port.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::FakeComPort;

// Every test gets the window already shown and its fake port connected; the ASSERT in SetUp aborts
// the test rather than letting it run against a closed port.
class MonitorComposerTest : public test::WindowOnFakePort {
protected:
    void SetUp() override {
        WindowOnFakePort::SetUp();
        Show_Window(true);
        ASSERT_TRUE(port->connected());
    }

    TMonitorPane &Pane() { return *window->RichEdit; }
    // `back` counts from the end of the pane: 1 gives the last line, 2 the one before it. For
    // example, with 5 lines and back = 2, line index 3 is read.
    QString Last_Line(int back = 1) { return Pane().lineText(Pane().lineCount() - back); }
    // Selects `from`..`to` (0-based, counted from the end of the memo) in Memo_Send.
    void Select_In_Memo(int from, int to) {
        // The positions are absolute character offsets in the memo's plain text. For example, in
        // "11 22 33", from 3 to 5 selects "22".
        QTextCursor c = window->Memo_Send->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        window->Memo_Send->setTextCursor(c);
    }
};

// --- the receive monitor ---

TEST_F(MonitorComposerTest, DoubleClicksResetTheirCounterAndTheLabelsSayHow) {
    TFormMain &w = *window;
    // Each row pairs a label with the counter its double-click is expected to clear: true for the
    // send counter, false for the receive counter.
    struct Row {
        QLabel *label;
        bool sendSide;
    };
    for (const Row &r : {Row{w.Label13, true}, Row{w.Label_SendCount, true}, Row{w.Label14, false},
                         Row{w.Label_RecvCount, false}}) {
        SCOPED_TRACE(r.label->objectName().toStdString());
        EXPECT_EQ(r.label->toolTip(), r.sendSide ? "双击清除发送计数" : "双击清除接收计数");
        // Both counters are made non-zero (2 and 3 bytes) before each double-click, so the check
        // can tell which one was cleared.
        w.Add_SendCount({1, 2});
        w.Add_RecvCount({1, 2, 3});
        QTest::mouseDClick(r.label, Qt::LeftButton);
        // Only the matching side drops to zero; the other keeps its bytes.
        EXPECT_EQ(w.sendCount() == 0, r.sendSide);
        EXPECT_EQ(w.recvCount() == 0, !r.sendSide);
        EXPECT_EQ((r.sendSide ? w.Label_SendCount : w.Label_RecvCount)->text(), "0");
        // Both counters are cleared directly so the next row starts from zero on both sides.
        w.Label13DblClick();
        w.Label_RecvCountDblClick();
    }
}

TEST_F(MonitorComposerTest, ClearEmptiesThePaneAndDisablesClearAndSave) {
    TFormMain &w = *window;
    // One received byte puts a line in the pane, which is what enables the clear button.
    port->receive({0x31});
    ASSERT_TRUE(w.Button_RecvClear->isEnabled());
    w.Button_RecvClear->click();
    EXPECT_EQ(Pane().lineCount(), 0);
    EXPECT_FALSE(w.Button_RecvClear->isEnabled());
    EXPECT_FALSE(w.Button_SaveData->isEnabled());
}

TEST_F(MonitorComposerTest, SaveWritesAnsiLinesWithCrLfReplacingTheFileAndSaysWhere) {
    TFormMain &w = *window;
    // The pane is emptied first so the file holds only the two appended lines.
    w.Button_RecvClear->click();
    w.Append_RichEditData(QStringLiteral("中文 41"), clLime);
    // The embedded CR LF splits this text into two lines. With the first append, the pane holds
    // three lines, and the file ends each of them with CR LF.
    w.Append_RichEditData(QStringLiteral("42\r\n43"), clAqua);
    // The old file is longer than the new text, so leftover 'x' bytes would show up if the save
    // appended or overwrote in place instead of replacing.
    const QString target = Write_File("old.TXT", QByteArray(5000, 'x')); // longer than the new text
    dialogs.answer = target;
    // The proposed name carries the minute. Taking the time before and after the click lets the
    // check pass even when the minute rolls over during the save.
    const QDateTime before = QDateTime::currentDateTime();
    w.Button_SaveData->click();
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "保存程序文件");
    EXPECT_EQ(QDir(dialogs.asked[0].folder), QDir(dir.path()));
    EXPECT_EQ(dialogs.asked[0].filter, qtFileFilter("文本文件(*.TXT)|*.TXT"));
    const QString proposed = dialogs.asked[0].proposed;
    EXPECT_TRUE(proposed == "Tarnco_" + before.toString("yyyy_MM_dd_HHmm") ||
                proposed == "Tarnco_" + after.toString("yyyy_MM_dd_HHmm"))
        << proposed.toStdString();

    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The expected bytes come from the same ANSI encoder, so the file is compared byte for byte.
    TBytes expected = ansiEncode(u"中文 41\r\n42\r\n43\r\n");
    EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char *>(expected.data()), static_cast<qsizetype>(expected.size())));
    // Exactly one message is recorded, and it names the file that was written.
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "信息已经成功保存在: " + target);
    EXPECT_EQ(seam.records[0].caption, "提示");
    EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtInformation);
}

TEST_F(MonitorComposerTest, SaveCancelledWritesNothingAndAFailedWriteGivesOnlyTheReport) {
    TFormMain &w = *window;
    w.Append_RichEditData(QStringLiteral("41"), clLime);
    // An empty dialog answer is the cancel case: no file is written and no message is shown.
    dialogs.answer.clear();
    w.Button_SaveData->click();
    EXPECT_TRUE(seam.records.empty());

    // The folder does not exist, so the write fails. The check is one error record and no file
    // left behind.
    dialogs.answer = dir.filePath("no/such/folder/x.TXT");
    w.Button_SaveData->click();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_FALSE(QFile::exists(dialogs.answer));
}

TEST_F(MonitorComposerTest, ContextMenuOffersShowAsTextOnlyForAVisibleSelection) {
    TFormMain &w = *window;
    w.Append_RichEditData(QStringLiteral("41 42 43"), clAqua);
    w.Append_RichEditData(QStringLiteral("   "), clAqua);
    // `hex` is the second-to-last line and `blank` the last one (three spaces).
    const qsizetype hex = Pane().lineCount() - 2, blank = Pane().lineCount() - 1;
    struct Row {
        const char *name;
        TTextPos from, to;
        bool enabled;
    };
    // The rows are: a collapsed cursor; only the three spaces; from the end of the hex line
    // (column 8, its length) to the start of the blank line, which covers only the break; and a
    // single digit, the only row that enables the actions.
    for (const Row &r : {Row{"nothing selected", {hex, 2}, {hex, 2}, false}, Row{"blanks only", {blank, 0}, {blank, 3}, false},
                         Row{"a line break only", {hex, 8}, {blank, 0}, false}, Row{"one digit", {hex, 0}, {hex, 1}, true}}) {
        SCOPED_TRACE(r.name);
        Pane().setSelection(r.from, r.to);
        // Emitting aboutToShow runs the menu's enabling handler without popping the menu up.
        emit w.PopupMenu_RichEdit->aboutToShow();
        for (QAction *a : {w.Action_Show_ANSI_Text, w.Action_Show_Unicode_Text, w.Action_Show_UTF8_Text})
            EXPECT_EQ(a->isEnabled(), r.enabled) << a->objectName().toStdString();
    }
}

TEST_F(MonitorComposerTest, ShowAsTextDecodesTheSelectionByItsLineBreakRule) {
    TFormMain &w = *window;
    struct Row {
        const char *name;
        QStringList lines; // appended, then selected from the first's start to the last's end
        // A pointer to member lets one table drive all three show actions.
        QAction *TFormMain::*action;
        QString shown;
    };
    const Row rows[] = {
        {"one line as ANSI", {"41 42 43"}, &TFormMain::Action_Show_ANSI_Text, "对应ANSI字符串: ABC"},
        {"two lines as ANSI read on", {"41 42 ", "43 44"}, &TFormMain::Action_Show_ANSI_Text, "对应ANSI字符串: ABCD"},
        {"two lines as UTF-8 stop at the break", {"41 42 ", "43 44"}, &TFormMain::Action_Show_UTF8_Text,
         "对应UTF8字符串: AB"},
        {"two lines as Unicode stop at the break", {"41 00 42 00 ", "43 00"}, &TFormMain::Action_Show_Unicode_Text,
         "对应Unicode字符串: AB"},
        {"UTF-8 text", {"E4 B8 AD"}, &TFormMain::Action_Show_UTF8_Text, "对应UTF8字符串: 中"},
        {"not hex shows up to the first NUL", {"41 zz 42"}, &TFormMain::Action_Show_ANSI_Text, "对应ANSI字符串: A"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        seam.records.clear();
        for (const QString &line : r.lines)
            w.Append_RichEditData(line, clAqua);
        // `first` is the index of the first of the lines just appended.
        const qsizetype first = Pane().lineCount() - r.lines.size();
        // The selection runs from column 0 of the first appended line to the end of the last one.
        Pane().setSelection({first, 0}, {Pane().lineCount() - 1, r.lines.last().size()});
        (w.*r.action)->trigger();
        ASSERT_EQ(seam.records.size(), 1u);
        // The report repeats the selected hex with the lines joined by CR, then CR LF, then the
        // decoded text. For example, {"41 42 ", "43 44"} gives "41 42 \r43 44\r\n" followed by the
        // decoded part. ANSI reads across the break; UTF-8 and Unicode stop at it.
        EXPECT_EQ(seam.records[0].text, "HEX字节: " + r.lines.join(u'\r') + "\r\n" + r.shown);
        EXPECT_EQ(seam.records[0].caption, "提示");
        EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtInformation);
    }
}

TEST_F(MonitorComposerTest, UndecodableSelectionIsReportedWithoutTheInformationBox) {
    TFormMain &w = *window;
    // FF FE FD is not valid UTF-8, so the decode fails. Only the error record is expected, with no
    // information box.
    w.Append_RichEditData(QStringLiteral("FF FE FD"), clAqua);
    Pane().setSelection({Pane().lineCount() - 1, 0}, {Pane().lineCount() - 1, 8});
    w.Action_Show_UTF8_Text->trigger();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
}

// --- the send composer ---

TEST_F(MonitorComposerTest, HexSendWritesTheBytesEchoesTheTextOnOneLineAndCounts) {
    TFormMain &w = *window;
    // The test starts on the program page so it can check that a hex send switches to the result
    // page.
    w.PageControl1->setCurrentWidget(w.TabSheet_Program);
    // The memo's line break is dropped. The bytes are AA BB CC, and the echo joins the text as
    // typed into one line, "aa bbcc".
    w.Memo_Send->setPlainText("aa bb\ncc");
    ASSERT_TRUE(w.Action_SendHEX->isEnabled());
    w.Button_SendHEX->click();
    EXPECT_TRUE(seam.records.empty());
    EXPECT_EQ(All_Written(), (TBytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(Last_Line(), "aa bbcc");
    // Sent data is echoed in lime.
    EXPECT_EQ(Pane().lineColour(Pane().lineCount() - 1), clLime);
    EXPECT_EQ(w.sendCount(), 3u);
    EXPECT_EQ(w.Label_SendCount->text(), "3");
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet_Result);
}

TEST_F(MonitorComposerTest, HexThatCannotBeSentIsRefusedWithItsMessage) {
    TFormMain &w = *window;
    // The refused cases are an odd digit count, a comma separator, and whitespace only. The
    // whitespace case gets its own message.
    for (auto [text, message] : {std::pair{"aab", "发送字符串包含有非法的HEX字符或者格式不正确！"},
                                 std::pair{"aa,bb", "发送字符串包含有非法的HEX字符或者格式不正确！"},
                                 std::pair{" \t\n", "没有可供发送的HEX字符串！"}}) {
        SCOPED_TRACE(text);
        seam.records.clear();
        w.Memo_Send->setPlainText(QString::fromUtf8(text));
        // The line count is taken before the send to show that a refused send echoes nothing.
        const qsizetype lines = Pane().lineCount();
        w.Action_SendHEXExecute();
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].text, QString::fromUtf8(message));
        EXPECT_EQ(seam.records[0].caption, "着急啦");
        EXPECT_EQ(Pane().lineCount(), lines);
    }
    // Across all three refusals nothing reaches the port and nothing is counted.
    EXPECT_TRUE(port->written.empty());
    EXPECT_EQ(w.sendCount(), 0u);
}

TEST_F(MonitorComposerTest, TextSendsEncodeAddTheLineEndAndEchoTheHex) {
    TFormMain &w = *window;
    w.CheckBox_Send->setChecked(false);
    struct Row {
        QAction *TFormMain::*action;
        QString text;
        bool autoReturn;
        TBytes sent;
        QString echo;
    };
    // With auto-return on, a CR LF is appended in the chosen encoding (for Unicode, 0D 00 0A 00).
    // "AB\n" still ends with a single CR LF. The echo is each byte in hex followed by a space.
    const Row rows[] = {
        {&TFormMain::Action_SendANSI, "AB", true, {0x41, 0x42, 0x0D, 0x0A}, "41 42 0D 0A "},
        {&TFormMain::Action_SendANSI, "AB", false, {0x41, 0x42}, "41 42 "},
        {&TFormMain::Action_SendANSI, "AB\n", true, {0x41, 0x42, 0x0D, 0x0A}, "41 42 0D 0A "},
        {&TFormMain::Action_SendANSI, "中", false, {0xD6, 0xD0}, "D6 D0 "},
        {&TFormMain::Action_SendUnicode, "A", true, {0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00}, "41 00 0D 00 0A 00 "},
        {&TFormMain::Action_SendUnicode, "A", false, {0x41, 0x00}, "41 00 "},
        {&TFormMain::Action_SendUTF8, "é", true, {0xC3, 0xA9, 0x0D, 0x0A}, "C3 A9 0D 0A "},
        {&TFormMain::Action_SendUTF8, "é", false, {0xC3, 0xA9}, "C3 A9 "},
    };
    // The send counter is never reset between rows, so the expected count accumulates. For
    // example, after the first two rows it is 4 + 2 = 6.
    std::uint32_t counted = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE((r.text + (r.autoReturn ? " auto" : "")).toStdString());
        // The written log is cleared per row so All_Written sees only this row's bytes.
        port->written.clear();
        w.CheckBox_AutoReturn->setChecked(r.autoReturn);
        w.Memo_Send->setPlainText(r.text);
        ASSERT_TRUE((w.*r.action)->isEnabled());
        (w.*r.action)->trigger();
        EXPECT_TRUE(seam.records.empty());
        EXPECT_EQ(All_Written(), r.sent);
        EXPECT_EQ(Last_Line(), r.echo);
        counted += static_cast<std::uint32_t>(r.sent.size());
        EXPECT_EQ(w.sendCount(), counted);
    }
}

TEST_F(MonitorComposerTest, EmptyTextIsRefusedPerEncoding) {
    TFormMain &w = *window;
    w.CheckBox_Send->setChecked(false);
    // The memo holds only spaces and a line break, which every encoding refuses.
    w.Memo_Send->setPlainText(" \n ");
    // A pointer to member function calls each Execute handler directly, without going through its
    // action.
    for (auto [send, message] : {std::pair{&TFormMain::Action_SendANSIExecute, "没有可供发送的ANSI字符串！"},
                                 {&TFormMain::Action_SendUnicodeExecute, "没有可供发送的UniCode字符串！"},
                                 {&TFormMain::Action_SendUTF8Execute, "没有可供发送的UTF8字符串！"}}) {
        seam.records.clear();
        (w.*send)();
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].text, QString::fromUtf8(message));
        EXPECT_EQ(seam.records[0].caption, "着急啦");
    }
    EXPECT_TRUE(port->written.empty());
}

TEST_F(MonitorComposerTest, ASelectionInTheMemoIsAllThatIsSent) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("11 22 33");
    // Positions 3 to 5 of "11 22 33" select "22", so only the byte 0x22 goes out.
    Select_In_Memo(3, 5);
    w.Action_SendHEXExecute();
    EXPECT_EQ(All_Written(), TBytes{0x22});
    port->written.clear();
    w.CheckBox_Send->setChecked(false);
    w.CheckBox_AutoReturn->setChecked(false);
    // The same selection, sent as ANSI text with auto-return off, goes out as the characters '2'
    // '2': 0x32 0x32.
    w.Action_SendANSIExecute();
    EXPECT_EQ(All_Written(), (TBytes{0x32, 0x32}));
    // Across a line break the selection keeps its CR LF.
    w.Memo_Send->setPlainText("ab\ncd");
    // In "ab\ncd", positions 1 to 4 select "b\nc". The newline goes out as 0D 0A between 'b' and
    // 'c'.
    Select_In_Memo(1, 4);
    port->written.clear();
    w.Action_SendANSIExecute();
    EXPECT_EQ(All_Written(), (TBytes{0x62, 0x0D, 0x0A, 0x63}));
}

TEST_F(MonitorComposerTest, FileSendWritesEchoesAndCountsTheWholeFile) {
    TFormMain &w = *window;
    QByteArray twenty;
    // The file holds the twenty bytes E0 through F3.
    for (int i = 0; i < 20; ++i)
        twenty.append(static_cast<char>(0xE0 + i));
    dialogs.answer = Write_File("twenty.bin", twenty);
    w.PageControl1->setCurrentWidget(w.TabSheet_Program);
    w.Action_SendFile->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "选择需要发送的文件");
    // The file dialog is given no filter.
    EXPECT_TRUE(dialogs.asked[0].filter.isEmpty());
    EXPECT_EQ(All_Written(), TBytes(twenty.begin(), twenty.end()));
    // The echo wraps after 16 bytes, so the 20 bytes fill one full line and a second line of four.
    EXPECT_EQ(Last_Line(2), "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF ");
    EXPECT_EQ(Last_Line(), "F0 F1 F2 F3");
    EXPECT_EQ(w.sendCount(), 20u);
    // A file send leaves the current page alone, unlike the hex send, which switches to the result
    // page.
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet_Program); // the page shown stays
}

TEST_F(MonitorComposerTest, AnEmptyFileWritesNothingEchoesAnEmptyLineAndCountsNothing) {
    TFormMain &w = *window;
    dialogs.answer = Write_File("empty.bin", {});
    const qsizetype lines = Pane().lineCount();
    w.Action_SendFile->trigger();
    EXPECT_TRUE(port->written.empty());
    // Even an empty file adds one empty echo line, while nothing is written or counted.
    EXPECT_EQ(Pane().lineCount(), lines + 1);
    EXPECT_EQ(Last_Line(), "");
    EXPECT_EQ(w.sendCount(), 0u);
    EXPECT_TRUE(seam.records.empty());
}

TEST_F(MonitorComposerTest, ALargeFileGoesOutInPiecesWithTheSameEchoAsOneBlock) {
    TFormMain &w = *window;
    // Ten display columns make the pieces follow the display lines.
    w.SpinEdit_DisplayColums->setValue(10); // pieces must follow the display lines
    QByteArray content;
    // 100003 bytes of i*7, truncated to a char, give varied content that is not a multiple of the
    // line width.
    for (int i = 0; i < 100003; ++i)
        content.append(static_cast<char>(i * 7));
    dialogs.answer = Write_File("large.bin", content);
    w.Button_RecvClear->click();
    w.Action_SendFile->trigger();
    // More than 20 writes to the port show the file went out in pieces.
    EXPECT_GT(port->written.size(), 20u);
    EXPECT_EQ(All_Written(), TBytes(content.begin(), content.end()));
    EXPECT_EQ(w.sendCount(), 100003u);
    const TBytes bytes(content.begin(), content.end());
    const QString whole = QString::fromStdU16String(ToHex_BYTE(bytes, 16, u" ")) + "\r\n";
    // The pane must equal the hex of the whole file as one block plus CR LF, so the pieces join
    // with no extra breaks.
    EXPECT_EQ(Pane().text(), whole);
}

TEST_F(MonitorComposerTest, AFailingFileWriteShowsAndCountsWhatWentOutThenReports) {
    TFormMain &w = *window;
    dialogs.answer = Write_File("f.bin", QByteArray(64, 'A'));
    // The fake port refuses every write with this text. The report adds how many bytes went out (0
    // of 64) and how many did not.
    port->failWrite = "write refused";
    w.Button_RecvClear->click();
    w.Action_SendFile->trigger();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "write refused\r\n已发送 0 / 64 字节，其余 64 字节没有发送。");
    EXPECT_EQ(w.sendCount(), 0u);
    EXPECT_EQ(Pane().lineCount(), 0); // nothing went out, nothing is echoed
    // The failure is switched off so the missing-file case below fails only on opening the file.
    port->failWrite.reset();

    // Sending a file that does not exist produces a second record with the error caption.
    dialogs.answer = dir.filePath("missing.bin");
    w.Action_SendFile->trigger();
    ASSERT_EQ(seam.records.size(), 2u);
    EXPECT_EQ(seam.records[1].caption, "出错啦");
}

TEST_F(MonitorComposerTest, ClearEmptiesTheMemoAndAppliesTheRule) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("aa");
    ASSERT_TRUE(w.Button_SendClear->isEnabled());
    w.Button_SendClear->click();
    EXPECT_TRUE(w.Memo_Send->toPlainText().isEmpty());
    // Emptying the memo also disables the hex send action.
    EXPECT_FALSE(w.Button_SendClear->isEnabled());
    EXPECT_FALSE(w.Action_SendHEX->isEnabled());
}

// --- the periodic sender ---

TEST_F(MonitorComposerTest, PeriodicSendSendsAtOnceUncountedThenEveryTickCounted) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("aa bb\ncc");
    // The spin value becomes the timer interval in milliseconds.
    w.SpinEdit_APP->setValue(250);
    // Ticking the box sends once at once, before any timer tick.
    w.CheckBox_Timer_APP->setChecked(true);
    EXPECT_TRUE(seam.records.empty());
    EXPECT_EQ(All_Written(), (TBytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(w.sendCount(), 0u); // the first send is not counted
    // Unlike the hex button, which joins lines, the periodic echo keeps the memo's line break.
    EXPECT_EQ(Last_Line(2), "aa bb");
    EXPECT_EQ(Last_Line(), "cc"); // echoed as taken, line break included
    EXPECT_TRUE(w.Timer_APP->isActive());
    EXPECT_EQ(w.Timer_APP->interval(), 250);
    EXPECT_FALSE(w.SpinEdit_APP->isEnabled());
    EXPECT_TRUE(w.Label_Timer_APP->isEnabled());
    // The box's text turns red while the sender runs and returns to white when it is unticked by
    // hand.
    EXPECT_EQ(w.CheckBox_Timer_APP->palette().color(QPalette::WindowText), clRed);

    // The tick handler is called directly rather than waiting 250 ms for the timer.
    w.Timer_APPTimer();
    w.Memo_Send->setPlainText("01"); // each tick reads the memo anew
    w.Timer_APPTimer();
    EXPECT_EQ(All_Written(), (TBytes{0xAA, 0xBB, 0xCC, 0xAA, 0xBB, 0xCC, 0x01}));
    // The count is 4: the immediate send is not counted, the first tick adds 3 (AA BB CC), and the
    // second tick adds 1 (01).
    EXPECT_EQ(w.sendCount(), 4u);

    w.CheckBox_Timer_APP->setChecked(false);
    EXPECT_FALSE(w.Timer_APP->isActive());
    EXPECT_TRUE(w.SpinEdit_APP->isEnabled());
    EXPECT_FALSE(w.Label_Timer_APP->isEnabled());
    EXPECT_EQ(w.CheckBox_Timer_APP->palette().color(QPalette::WindowText), clWhite);
}

TEST_F(MonitorComposerTest, PeriodicSendRefusesAnEmptyOrInvalidTextAndUnticksAtOnce) {
    TFormMain &w = *window;
    for (auto [text, message] : {std::pair{"", "没有可供发送的HEX字符串！"},
                                 std::pair{"aab", "发送字符串包含有非法的HEX字符或者格式不正确！"}}) {
        SCOPED_TRACE(text);
        seam.records.clear();
        w.Memo_Send->setPlainText(QString::fromUtf8(text));
        // A refused start unticks the box again at once, leaves the timer stopped and the spin box
        // enabled. It reports under a different caption from the composer's refusals.
        w.CheckBox_Timer_APP->setChecked(true);
        EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
        EXPECT_FALSE(w.Timer_APP->isActive());
        EXPECT_TRUE(w.SpinEdit_APP->isEnabled());
        ASSERT_EQ(seam.records.size(), 1u);
        EXPECT_EQ(seam.records[0].text, QString::fromUtf8(message));
        EXPECT_EQ(seam.records[0].caption, "出错啦");
    }
    EXPECT_TRUE(port->written.empty());
}

TEST_F(MonitorComposerTest, TextTurningInvalidStopsThePeriodicSender) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("55");
    w.CheckBox_Timer_APP->setChecked(true);
    // The memo turns invalid after the first send, so the next tick refuses it.
    w.Memo_Send->setPlainText("5x");
    w.Timer_APPTimer();
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
    EXPECT_FALSE(w.Timer_APP->isActive());
    // Stopped by an error, the box's text is black, not the white of a manual untick.
    EXPECT_EQ(w.CheckBox_Timer_APP->palette().color(QPalette::WindowText), QColor(Qt::black));
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "发送字符串包含有非法的HEX字符或者格式不正确！");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    // Only the first send's 0x55 reached the port.
    EXPECT_EQ(All_Written(), TBytes{0x55});
}

TEST_F(MonitorComposerTest, TickingThePeriodicSenderStopsTheScriptTimer) {
    TFormMain &w = *window;
    bool scriptHandlerSawUntick = false;
    QObject::connect(w.ScriptPage, &ScriptEditorPage::scriptTimerClicked,
                     [&](bool checked) { scriptHandlerSawUntick = !checked; });
    w.CheckBox_Timer_Script->setChecked(true);
    // The long interval keeps the script timer from firing during the test. Only the effect of
    // ticking the periodic sender stops it.
    w.Timer_Script->start(100000);
    w.Memo_Send->setPlainText("01");
    w.CheckBox_Timer_APP->setChecked(true);
    EXPECT_FALSE(w.Timer_Script->isActive());
    EXPECT_FALSE(w.CheckBox_Timer_Script->isChecked());
    // The script page's handler sees the untick through its scriptTimerClicked signal.
    EXPECT_TRUE(scriptHandlerSawUntick);
    EXPECT_TRUE(w.Timer_APP->isActive());
}

TEST_F(MonitorComposerTest, AWriteFailureStopsThePeriodicSenderAfterOneReport) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("01");
    // A 1 ms interval lets many ticks fall inside the 100 ms of event pumping below.
    w.SpinEdit_APP->setValue(1);
    w.CheckBox_Timer_APP->setChecked(true);
    ASSERT_TRUE(w.Timer_APP->isActive());
    // The failure starts after the first send has succeeded, so only timer ticks fail.
    port->failWrite = "device busy";
    QElapsedTimer t;
    t.start();
    // The event loop is pumped for 100 ms so the timer can fire repeatedly. A single record shows
    // the sender stopped at its first failed write.
    while (t.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "device busy\r\n已发送 0 / 1 字节，其余 1 字节没有发送。");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_FALSE(w.Timer_APP->isActive());
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
    EXPECT_TRUE(w.SpinEdit_APP->isEnabled());
    port->failWrite.reset();
}

TEST_F(MonitorComposerTest, AFirstPeriodicWriteThatFailsLeavesTheSenderOff) {
    TFormMain &w = *window;
    w.Memo_Send->setPlainText("01");
    port->failWrite = "device busy";
    // The box is clicked, as a user would, while every write fails. The immediate send fails, so
    // the sender never starts.
    w.CheckBox_Timer_APP->click();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_TRUE(seam.records[0].text.startsWith("device busy\r\n"));
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
    EXPECT_FALSE(w.Timer_APP->isActive());
    EXPECT_TRUE(w.SpinEdit_APP->isEnabled());
    port->failWrite.reset();
}

// --- the script page in the window ---

TEST_F(MonitorComposerTest, TheScriptPageReportsThroughTheApplicationWideReport) {
    TFormMain &w = *window;
    // Loading a script file that does not exist gives an error through the same seam the window
    // uses.
    dialogs.answer = dir.filePath("missing.SRT");
    w.Action_LoadScript->trigger();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_EQ(dialogs.asked.back().title, "打开程序文件");
}

} // namespace
} // namespace tarn
