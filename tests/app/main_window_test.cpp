// The real main window over a fake port: layout, rules, the port session's handlers.
#include "app/application.h"
#include "app/main_window.h"
#include "codec/hex_codec.h"
#include "monitor/message_seam.h"
#include "plot/plot_page.h"
#include "serial/com_led.h"
#include "scripting/script_debugger.h"
#include "scripting/script_editor.h"
#include "scripting/script_editor_page.h"
#include "serial/fake_com_port.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::FakeComPort;

// Fixture building the real TFormMain over a FakeComPort; seam collects the reports the window
// makes, and the tests read them through seam.records.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The window is built on first use so a test can prepare files and options first.
    TFormMain &Window() {
        if (!window) {
            // port keeps a plain pointer to the fake while ownership moves into the window, so
            // port is valid only while window lives.
            auto fake = std::make_unique<FakeComPort>();
            port = fake.get();
            options.programDir = dir.path();
            options.userConfigDir = dir.filePath("config");
            // Only when the test chose none, so a test can point the caption at another program
            // file before the window is built.
            if (options.programFile.isEmpty())
                options.programFile = QCoreApplication::applicationFilePath(); // no version record
            window = std::make_unique<TFormMain>(std::move(fake), options);
        }
        return *window;
    }
    // Shows the window and runs pending events, so the work done at show, such as loading saved
    // settings, has finished before a test looks.
    TFormMain &Shown() {
        Window().show();
        QApplication::processEvents();
        return *window;
    }
    // Has to run before Window() or Shown() for the window to see the file.
    void Write_Ini(const QByteArray &text) {
        QFile f(dir.filePath("ComPort.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Empty when there is no file, which a test can compare against.
    QString Read_Ini() {
        QFile f(dir.filePath("ComPort.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Open() {
        Window().Action_ButtonOpenExecute();
        // On failure prints the newest report's text, which gives the reason the open was refused.
        ASSERT_TRUE(port->connected()) << (seam.records.empty() ? "" : seam.records.back().text.toStdString());
    }
    // Text ending in a line break leaves a last empty element.
    QStringList Monitor_Lines() { return window->RichEdit->toPlainText().split(u'\n'); }

    QTemporaryDir dir;
    TRecordingMessageSeam seam;
    TFormMainOptions options;
    FakeComPort *port = nullptr;
    // Declared last, so it is destroyed first, while seam, options and dir still exist.
    std::unique_ptr<TFormMain> window;
};

TEST_F(MainWindowTest, ActionsCarryTheirCaptionsCategoriesAndDesignTimeStates) {
    TFormMain &w = Window();
    struct Row {
        const char *name, *caption, *category;
        bool enabled;
    };
    // Each row: object name, caption, category, and whether the action starts enabled; an empty
    // category means none.
    const Row rows[] = {
        {"Action_Show_ANSI_Text", "显示ANSI字符串", "", true},
        {"Action_Show_Unicode_Text", "显示Unicode字符串", "", true},
        {"Action_Show_UTF8_Text", "显示UTF8字符串", "", true},
        {"Action_SendHEX", "发送HEX", "", true},
        {"Action_SendANSI", "按 ANSI 编码发送", "", false},
        {"Action_SendUnicode", "按 Unicode 编码发送", "", false},
        {"Action_SendUTF8", "按 UTF8 编码发送", "", false},
        {"Action_SendFile", "发送文件", "", true},
        {"Action_ButtonOpen", "打开串口", "Button", true},
        {"Action_ButtonClose", "关闭串口", "Button", true},
        {"Action_Help", "帮助说明", "", true},
        {"Action_LoadScript", "装载程序", "程序编辑区", true},
        {"Action_SaveScript", "保存程序", "程序编辑区", true},
        {"Action_SelectScript", "常用模板选择", "程序编辑区", true},
        {"Action_DebugScript", "调试运行", "程序编辑区", true},
    };
    // The window's own actions plus the four of the script page, each exactly once (the
    // debugger beside the editor has its own commands).
    EXPECT_EQ(w.ActionList1->findChildren<QAction *>().size() + w.ScriptPage->findChildren<QAction *>().size() -
                  w.debugger()->findChildren<QAction *>().size(),
              static_cast<qsizetype>(std::size(rows)));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Exactly one action of each name, so findChild below cannot pick a duplicate.
        ASSERT_EQ(w.findChildren<QAction *>(r.name).size(), 1);
        auto *a = w.findChild<QAction *>(r.name);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        // The category is kept in a dynamic property named "category".
        EXPECT_EQ(a->property("category").toString(), QString::fromUtf8(r.category));
        EXPECT_EQ(a->isEnabled(), r.enabled);
    }
}

TEST_F(MainWindowTest, ControlsCarryTheirTextsRangesAndDefaults) {
    TFormMain &w = Window();
    struct Text {
        const char *name, *text;
    };
    const Text texts[] = {
        {"Label2", "串口参数设置"}, {"Label_ComPort", "串口号："}, {"Label_Baud", "波特率："},
        {"Label_Data", "数据位:"}, {"Label_Stop", "停止位:"}, {"Label_XOR", "校验位："},
        {"Label_Control", "流控制："}, {"CheckBox_DTR", "DTR"}, {"CheckBox_RTS", "RTS"},
        {"CheckBox_ShowCommandForm", "编程回复"}, {"Button_Open", "打开串口"}, {"Button_Close", "关闭串口"},
        {"Button1", "帮助"}, {"Button6", "关于"}, {"CheckBox_Send", "HEX 字符串"}, {"Button_SendHEX", "发送HEX"},
        {"CheckBox_AutoReturn", "自动换行"}, {"CheckBox_Timer_APP", "定时发送"}, {"Label_Timer_APP", "ms"},
        {"Button_SendClear", "清除"}, {"Label10", "显示列宽："}, {"Label13", "发送: "}, {"Label14", "接收: "},
        {"Button_RecvClear", "清除"}, {"Button_SaveData", "保存数据"}, {"Label16", "常用模板："},
        {"Label18", "函数名称："}, {"CheckBox_Timer_Script", "定时发送"}, {"Label_Timer_Script", "ms"},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.name);
        QObject *o = w.findChild<QObject *>(t.name);
        ASSERT_NE(o, nullptr);
        // Only labels and buttons give a text; any other type leaves it empty and fails the
        // comparison.
        QString text;
        if (auto *l = qobject_cast<QLabel *>(o))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(o))
            text = b->text();
        EXPECT_EQ(text, QString::fromUtf8(t.text));
    }
    EXPECT_TRUE(w.CheckBox_Send->isChecked());
    EXPECT_TRUE(w.CheckBox_AutoReturn->isChecked());
    EXPECT_FALSE(w.CheckBox_DTR->isChecked() || w.CheckBox_RTS->isChecked());
    // Each tuple is a spin box, its minimum, its maximum and its starting value.
    for (auto [spin, min, max, value] : {std::tuple{w.SpinEdit_APP, 1, 1000000, 1000},
                                         std::tuple{w.SpinEdit_DisplayColums, 8, 1000, 16},
                                         std::tuple{w.SpinEdit_Timer_Script, 1, 1000000, 1000}}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        EXPECT_EQ(spin->minimum(), min);
        EXPECT_EQ(spin->maximum(), max);
        EXPECT_EQ(spin->value(), value);
    }
    EXPECT_EQ(w.PageControl1->tabText(0), "串口交互监测 ");
    EXPECT_EQ(w.PageControl1->tabText(1), "程序编辑区");
    // The plot page beside them is where the plotting routines draw.
    EXPECT_EQ(w.PageControl1->tabText(2), "数据曲线");
    EXPECT_EQ(w.PageControl1->widget(2), w.PlotPage);
    // The global plot sink is the window's plot page.
    EXPECT_EQ(PlotSink(), static_cast<TPlotSink *>(w.PlotPage));
    EXPECT_EQ(w.SpeedButton_RefreshComport->toolTip(), "查找电脑当前可用串口");
    EXPECT_EQ(w.Button2->toolTip(), "由于皮肤bug,请使用鼠标右键菜单");
    // Button2 runs the ANSI send action.
    EXPECT_EQ(w.Button2->defaultAction(), w.Action_SendANSI);
    EXPECT_EQ(w.CheckBox_Timer_Script->toolTip(), "可编程定时控制器");
    // The script page is the real one, with the editor and one set of its controls.
    EXPECT_EQ(w.TabSheet_Program, w.ScriptPage);
    EXPECT_NE(w.ScriptPage->ScrMemo(), nullptr);
    // Each of these exists exactly once in the window, so the script page's controls are not built
    // twice.
    for (const char *name : {"Button3", "Button4", "Button5", "ComboBox_Temp", "ComboBox_FunctionS",
                             "CheckBox_Timer_Script", "SpinEdit_Timer_Script", "Label16", "Label18"})
        EXPECT_EQ(w.findChildren<QWidget *>(name).size(), 1) << name;
    EXPECT_EQ(w.findChild<QPushButton *>("Button3")->text(), "装载程序");
    EXPECT_EQ(w.findChild<QPushButton *>("Button5")->text(), "调试运行");
    EXPECT_EQ(w.ComLed4->size(), QSize(25, 25));
    EXPECT_EQ(w.PanelSendCommand->height(), 41);
    EXPECT_TRUE(w.Memo_Send->toPlainText().isEmpty());
    EXPECT_FALSE(w.Timer_APP->isActive() || w.Timer_Script->isActive());
    // 微软雅黑 9 pt, with an installed CJK face behind it.
    EXPECT_EQ(w.font().pointSize(), 9);
    EXPECT_EQ(w.font().families().value(0), "微软雅黑");
    EXPECT_TRUE(w.font().families().contains("Noto Sans CJK SC"));
}

TEST_F(MainWindowTest, SettingCombosListTheirEntriesAndSelectThePortsValues) {
    TFormMain &w = Shown();
    const QList<std::pair<QComboBox *, QStringList>> entries = {
        {w.Combo2, {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                    "57600", "115200", "128000", "256000"}},
        {w.Combo3, {"5", "6", "7", "8"}},
        {w.Combo4, {"1", "1.5", "2"}},
        {w.Combo5, {"None", "Odd", "Even", "Mark", "Space"}},
        {w.Combo6, {"Hardware", "Software", "None", "Custom"}},
    };
    // The selections with no saved settings, in the order of entries.
    const QStringList selected = {"9600", "8", "1", "None", "None"};
    for (int i = 0; i < entries.size(); ++i) {
        QComboBox *combo = entries[i].first;
        SCOPED_TRACE(combo->objectName().toStdString());
        QStringList items;
        for (int k = 0; k < combo->count(); ++k)
            items << combo->itemText(k);
        EXPECT_EQ(items, entries[i].second);
        // Only the baud rate takes typing (a custom rate).
        EXPECT_EQ(combo->isEditable(), combo == w.Combo2);
        EXPECT_EQ(combo->currentText(), selected[i]);
    }
    // "COM5" is no port here: the port combo shows nothing.
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
}

TEST_F(MainWindowTest, SizeRules) {
    TFormMain &w = Shown();
    // 890 x 600 is both the starting and the smallest size: the smaller resize leaves it
    // unchanged.
    EXPECT_EQ(w.size(), QSize(890, 600));
    w.resize(500, 300);
    EXPECT_EQ(w.size(), QSize(890, 600));
    w.resize(1100, 800);
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1100, 800));
    // The left panel keeps 193 px when the window grows, and its splitter handle cannot be
    // dragged.
    EXPECT_EQ(w.PanelLeft->width(), 193);
    EXPECT_FALSE(w.Splitter1->handle(1)->isEnabled());
    EXPECT_EQ(w.Splitter2->handleWidth(), 1);
    EXPECT_EQ(w.PanelSend->height(), 180);
    // Splitter moves clamp the send panel into 120 to 400: asking for 50 gives 120, asking for
    // 2000 gives 400.
    w.Splitter2->setSizes({50, 2000});
    EXPECT_EQ(w.PanelSend->height(), 120);
    w.Splitter2->setSizes({2000, 50});
    EXPECT_EQ(w.PanelSend->height(), 400);
    // The bounds are inclusive: 119 and 401 are refused, 120 and 400 accepted.
    for (auto [height, accepted] : {std::pair{119, false}, {120, true}, {400, true}, {401, false}})
        EXPECT_EQ(Splitter2CanResize(height), accepted) << height;
    EXPECT_FALSE(Splitter1CanResize(250));
}

TEST_F(MainWindowTest, CaptionCarriesVersionAndBitness) {
    // Bitness comes from the pointer size of this build.
    const QString bits = sizeof(void *) == 8 ? "X64" : "X32";
    TFormMain &w = Shown(); // this test program carries no version record
    EXPECT_TRUE(w.windowTitle().startsWith("\"Quessa\" 可编程串口调试工具 Tarnwick  V " + bits + " (")) << w.windowTitle().toStdString();

    // Dropping the window lets the next Shown() build a new one from a program file that carries a
    // version record, which then appears in the caption.
    window.reset();
    options.programFile = TARNWICK_EXE;
    EXPECT_TRUE(Shown().windowTitle().startsWith("\"Quessa\" 可编程串口调试工具 Tarnwick  V1.0.0.1 " + bits + " ("))
        << window->windowTitle().toStdString();
}

TEST_F(MainWindowTest, ClosedStateAtShowThenOpenStateAfterOpening) {
    TFormMain &w = Shown();
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    for (QWidget *c : std::initializer_list<QWidget *>{w.Combo1, w.Combo6, w.CheckBox_DTR, w.SpinEdit_APP,
                                                        w.SpinEdit_Timer_Script, w.Button_Open, w.Button_RecvClear})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // While closed, sending, closing and the per-session boxes stay off until a port is open.
    for (QWidget *c : std::initializer_list<QWidget *>{w.Button_Close, w.CheckBox_ShowCommandForm, w.CheckBox_Timer_APP,
                                                        w.CheckBox_Timer_Script, w.Button_SendHEX, w.Button2})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();

    Open();
    // While open, the port and send-period controls are locked and closing becomes possible.
    EXPECT_FALSE(w.Combo1->isEnabled());
    EXPECT_FALSE(w.Button_Open->isEnabled());
    EXPECT_TRUE(w.Button_Close->isEnabled());
    EXPECT_TRUE(w.CheckBox_ShowCommandForm->isEnabled());
    EXPECT_FALSE(w.SpinEdit_APP->isEnabled());
    EXPECT_FALSE(w.Action_SendHEX->isEnabled()); // HEX ticked, composer empty
    // Whitespace alone counts as empty for a HEX send.
    w.Memo_Send->setPlainText(" \t");
    EXPECT_FALSE(w.Action_SendHEX->isEnabled());
    w.Memo_Send->setPlainText("1");
    EXPECT_TRUE(w.Action_SendHEX->isEnabled());
    EXPECT_TRUE(w.Button_SendHEX->isEnabled());
    // With HEX unticked, the HEX action turns off and the three encoded sends turn on.
    w.CheckBox_Send->setChecked(false);
    EXPECT_FALSE(w.Action_SendHEX->isEnabled());
    for (QAction *a : {w.Action_SendANSI, w.Action_SendUnicode, w.Action_SendUTF8})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w.CheckBox_AutoReturn->isEnabled());
    // The LED lights on open.
    EXPECT_TRUE(w.ComLed4->lit());
}

TEST_F(MainWindowTest, OpenAppliesCombosAndBoxesAndStoresTheSettings) {
    TFormMain &w = Shown();
    // Combos and boxes are set before opening, since opening applies them.
    w.Combo2->setCurrentText("115200");
    w.Combo5->setCurrentText("Even");
    w.Combo6->setCurrentText("Hardware");
    w.CheckBox_DTR->setChecked(true);
    Open();
    // One open, one set of settings recorded by the fake.
    ASSERT_EQ(port->settingsAtOpen.size(), 1u);
    const TComPortSettings &s = port->settingsAtOpen[0];
    EXPECT_EQ(s.BaudRate, TBaudRate::br115200);
    EXPECT_EQ(s.Parity, TParityBits::prEven);
    // "Hardware" with RTS unticked: CTS gating stays, RTS is held inactive, DTR raised.
    EXPECT_TRUE(s.FlowControl.OutCTSFlow);
    EXPECT_EQ(s.FlowControl.FlowControl, TRTSFlowControl::rtsDisable);
    EXPECT_EQ(s.FlowControl.ControlDTR, TDTRFlowControl::dtrEnable);
    // No selection in the port combo: it writes the name it last held.
    EXPECT_EQ(s.Port, "COM5");
    // The saved section lists what was applied; flow control is stored as Custom, not the Hardware
    // the combo showed.
    EXPECT_EQ(Read_Ini(), "[ComPort]\nPort=COM5\nBaudRate=115200\nStopBits=1\nDataBits=8\nParity=Even\n"
                          "FlowControl=Custom\n");
}

TEST_F(MainWindowTest, SavedSettingsAreLoadedAtShow) {
    // A plain file in the temp dir is listed through extraPorts, so the saved port name can be
    // selected.
    QFile device(dir.filePath("ttyDEMO"));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    options.extraPorts = {device.fileName()};
    // 460800 is not among the listed rates, and the key "parity" and value "ODD" differ in case
    // from what the window writes, yet Parity is read as Odd.
    Write_Ini(("[ComPort]\nPort=" + device.fileName() + "\nBaudRate=460800\nparity=ODD\nDataBits=7\n").toUtf8());
    TFormMain &w = Shown();
    EXPECT_EQ(w.Combo1->currentText(), device.fileName());
    EXPECT_EQ(w.Combo2->currentText(), "9600"); // not one of the sixteen rates
    EXPECT_EQ(w.Combo3->currentText(), "7");
    EXPECT_EQ(w.Combo5->currentText(), "Odd");
    Open();
    EXPECT_EQ(port->settingsAtOpen[0].Port, device.fileName().toStdString());
}

TEST_F(MainWindowTest, OpenFailureNamesTheShownPortAndKeepsTheClosedState) {
    TFormMain &w = Shown();
    // The fake refuses the next open with this system text, which becomes the report's second
    // line.
    port->refuseOpen = "No such file or directory";
    w.Action_ButtonOpenExecute();
    ASSERT_EQ(seam.records.size(), 1u);
    // The report begins with the shown port's name; the port combo shows nothing here, so the text
    // starts with the space.
    EXPECT_EQ(seam.records[0].text, " 端口无法打开或者已经不存在！\r\nNo such file or directory");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(port->connected());
    EXPECT_TRUE(w.Button_Open->isEnabled());
    EXPECT_FALSE(w.Button_Close->isEnabled());
    // A failed open stores no settings.
    EXPECT_FALSE(QFile::exists(dir.filePath("ComPort.ini")));
    // The next attempt retries with the same choices.
    port->refuseOpen.reset();
    Open();
    // The retry applied the same settings as the refused attempt.
    EXPECT_EQ(port->settingsApplied.back(), port->settingsApplied.front());
}

TEST_F(MainWindowTest, ReceivedBlocksBecomeAquaHexLinesAndCount) {
    TFormMain &w = Shown();
    Open();
    // 0xA0 to 0xB3: a full row of sixteen and a row of four.
    TBytes twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(static_cast<std::uint8_t>(0xA0 + i));
    port->receive(twenty);
    const QStringList lines = Monitor_Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{">>>", "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ", "B0 B1 B2 B3", ""}));
    // Three lines back from the end: marker, full row, short row.
    const qsizetype marker = w.RichEdit->lineCount() - 3;
    EXPECT_EQ(w.RichEdit->lineText(marker), ">>>");
    // Marker and received hex are both shown in clAqua.
    EXPECT_EQ(w.RichEdit->lineColour(marker), clAqua);
    EXPECT_EQ(w.RichEdit->lineColour(marker + 1), clAqua);
    EXPECT_EQ(w.recvCount(), 20u);
    EXPECT_EQ(w.Label_RecvCount->text(), "20");

    // An event for no bytes still shows the marker and an empty line.
    w.ComPortRxChar(0);
    EXPECT_EQ(Monitor_Lines().mid(Monitor_Lines().size() - 3), (QStringList{">>>", "", ""}));
    EXPECT_EQ(w.recvCount(), 20u);
}

TEST_F(MainWindowTest, CountersWrapAtTwoToTheThirtyTwo) {
    TFormMain &w = Window();
    // A 65535-byte block added 65537 times brings the counter to 4294967295, the largest 32-bit
    // value; no port or show is needed for this.
    const TBytes chunk(65535);
    for (int i = 0; i < 65537; ++i) // 65535 * 65537 = 4294967295
        w.Add_RecvCount(chunk);
    EXPECT_EQ(w.Label_RecvCount->text(), "4294967295");
    // One more byte wraps the counter to 0, and the label follows.
    w.Add_RecvCount({0x01});
    EXPECT_EQ(w.recvCount(), 0u);
    EXPECT_EQ(w.Label_RecvCount->text(), "0");
    // The send counter is separate and starts from 0.
    w.Add_SendCount({1, 2, 3});
    EXPECT_EQ(w.Label_SendCount->text(), "3");
}

TEST_F(MainWindowTest, CloseClearsTheMonitorAndSwitchesProgrammedReplyOff) {
    TFormMain &w = Shown();
    Open();
    port->receive({0x01, 0x02});
    // Ticking programmed reply switches to the program tab; closing unticks it and returns to the
    // monitor tab.
    w.CheckBox_ShowCommandForm->setChecked(true);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet_Program);
    w.Action_ButtonCloseExecute();
    EXPECT_FALSE(port->connected());
    // Closing empties the monitor and disables its clear button.
    EXPECT_TRUE(w.RichEdit->toPlainText().isEmpty());
    EXPECT_FALSE(w.Button_RecvClear->isEnabled());
    EXPECT_FALSE(w.CheckBox_ShowCommandForm->isChecked());
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet_Result);
    EXPECT_EQ(w.Label_RecvCount->text(), "2"); // kept until the next successful open
    EXPECT_TRUE(w.Button_Open->isEnabled());
    EXPECT_FALSE(w.ComLed4->lit());
    EXPECT_TRUE(seam.records.empty());
    Open();
    // The next successful open resets the counter to 0.
    EXPECT_EQ(w.Label_RecvCount->text(), "0");
}

TEST_F(MainWindowTest, CloseFailureIsReportedAndTheControlsCloseAnyway) {
    TFormMain &w = Shown();
    Open();
    // The fake refuses closing with this text.
    port->refuseClose = "I/O error";
    w.Action_ButtonCloseExecute();
    ASSERT_EQ(seam.records.size(), 1u);
    // This report names the port COM5, the name the window holds after the open.
    EXPECT_EQ(seam.records[0].text, "COM5 端口无法关闭，可能已经不存在！\r\nI/O error");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    // Refused or not, the controls go back to the closed state.
    EXPECT_TRUE(w.Button_Open->isEnabled());
    port->refuseClose.reset();
}

TEST_F(MainWindowTest, OpeningAndClosingStopBothPeriodicSenders) {
    TFormMain &w = Shown();
    for (auto [timer, box] : {std::pair{w.Timer_APP, w.CheckBox_Timer_APP}, {w.Timer_Script, w.CheckBox_Timer_Script}}) {
        // A period of 100000 ms keeps the timers from firing during the test; only their running
        // state matters.
        timer->start(100000);
        box->setChecked(true);
    }
    Open();
    // Opening stops both timers and unticks both boxes.
    EXPECT_FALSE(w.Timer_APP->isActive() || w.Timer_Script->isActive());
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked() || w.CheckBox_Timer_Script->isChecked());
    w.Timer_APP->start(100000);
    w.CheckBox_Timer_APP->setChecked(true);
    // Closing the window stops the timer before the port is closed.
    bool timerStoppedFirst = false;
    // Records, at the moment the port's connected state changes during window close, whether the
    // timer had already stopped.
    QObject::connect(port, &TComPort::connectedChanged, [&] { timerStoppedFirst = !w.Timer_APP->isActive(); });
    w.close();
    EXPECT_FALSE(port->connected());
    EXPECT_TRUE(timerStoppedFirst);
    EXPECT_FALSE(w.CheckBox_Timer_APP->isChecked());
}

TEST_F(MainWindowTest, ClosingTheWindowReportsAPortThatWillNotClose) {
    TFormMain &w = Shown();
    Open();
    port->refuseClose = "gone";
    w.close();
    ASSERT_EQ(seam.records.size(), 1u);
    // Unlike the close button's report, this one begins with no port name.
    EXPECT_EQ(seam.records[0].text, "端口无法关闭，可能已经不存在！\r\ngone");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    // The window still closes after reporting.
    EXPECT_FALSE(w.isVisible());
    port->refuseClose.reset();
}

TEST_F(MainWindowTest, APulledDeviceIsReportedOnceAndClosesThePort) {
    TFormMain &w = Shown();
    Open();
    port->receive({0x55});
    w.CheckBox_ShowCommandForm->setChecked(true);
    port->pull("Input/output error");
    port->pull("Input/output error"); // later failures of the same loss
    QApplication::processEvents();    // the loss is posted, never handled inside a port call
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_TRUE(seam.records[0].text.startsWith("COM5 ")) << seam.records[0].text.toStdString();
    EXPECT_TRUE(seam.records[0].text.endsWith("\r\nInput/output error"));
    EXPECT_FALSE(port->connected());
    // The loss unticks programmed reply, as a close does.
    EXPECT_FALSE(w.CheckBox_ShowCommandForm->isChecked());
    EXPECT_TRUE(w.Button_Open->isEnabled());
    EXPECT_FALSE(w.Button_Close->isEnabled());
    EXPECT_TRUE(w.RichEdit->toPlainText().contains("55 ")); // what arrived stays readable
}

TEST_F(MainWindowTest, AWriteThatFindsTheDeviceGoneGivesOneReport) {
    TFormMain &w = Shown();
    Open();
    port->loseOnWrite = "No such device";
    // Guarded runs the write the way a window handler would, so the loss it meets is reported
    // after events are processed.
    auto send = Guarded(&w, [&w] { w.Write_Comport({0x01}); });
    send();
    QApplication::processEvents();
    ASSERT_EQ(seam.records.size(), 1u);
    // A lost device gives the disconnected report with the port name and the system text.
    EXPECT_EQ(seam.records[0].text, "COM5 端口已经断开，可能已经不存在！\r\nNo such device");
    EXPECT_FALSE(port->connected());
    EXPECT_TRUE(w.Button_Open->isEnabled());

    // A write refused with the device still there is reported as a write failure.
    port->loseOnWrite.reset();
    Open();
    // Opened and closed again with the fake no longer losing the device, so the next write goes to
    // a closed port.
    w.Action_ButtonCloseExecute();
    seam.records.clear();
    w.Write_Comport({0x01});
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    // A refused write reports the port's text and how many bytes went out: 0 of 1 here.
    EXPECT_TRUE(seam.records[0].text.startsWith("Port is not open\r\n已发送 0 / 1 字节")) << seam.records[0].text.toStdString();
}

TEST_F(MainWindowTest, ProgrammedReplyPostsEachBlockWhileTicked) {
    TFormMain &w = Shown();
    Open();
    port->receive({0x01});
    QApplication::processEvents();
    EXPECT_EQ(w.repliesHandled(), 0); // box unticked: nothing posted
    w.CheckBox_ShowCommandForm->setChecked(true);
    port->receive({0x02});
    // Two blocks while ticked are answered once each.
    port->receive({0x03});
    QApplication::processEvents();
    EXPECT_EQ(w.repliesHandled(), 2);
    port->receive({0x04});
    w.CheckBox_ShowCommandForm->setChecked(false); // queued blocks are released unanswered
    QApplication::processEvents();
    EXPECT_EQ(w.repliesHandled(), 2);
}

TEST_F(MainWindowTest, RefreshButtonConfirmsWithAnInformationBox) {
    TFormMain &w = Shown();
    w.SpeedButton_RefreshComport->click();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "当前可用串口已经刷新成功！");
    EXPECT_EQ(seam.records[0].caption, "提示");
    EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtInformation);
}

TEST_F(MainWindowTest, WritesGoToThePortUnlessEmpty) {
    TFormMain &w = Shown();
    Open();
    // The empty write never reaches the port; only the two-byte write is recorded.
    w.Write_Comport({});
    w.Write_Comport({0x10, 0x20});
    ASSERT_EQ(port->written.size(), 1u);
    EXPECT_EQ(port->written[0], (TBytes{0x10, 0x20}));
}

TEST_F(MainWindowTest, ColumnSettingDrivesTheHexLayout) {
    TFormMain &w = Shown();
    Open();
    TBytes twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(static_cast<std::uint8_t>(i));
    port->receive(twenty);
    // G_BCount is the global column count the monitor lays out with; the spin box sets it.
    w.SpinEdit_DisplayColums->setValue(8);
    EXPECT_EQ(G_BCount, 8);
    port->receive({0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The earlier block keeps its 16 columns; only the new one is laid out in 8.
    EXPECT_EQ(Monitor_Lines().mid(Monitor_Lines().size() - 7),
              (QStringList{">>>", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "10 11 12 13", ">>>",
                           "00 01 02 03 04 05 06 07 ", "08", ""}));
    // Restored to 16 because G_BCount is global and outlives this window.
    w.SpinEdit_DisplayColums->setValue(16);
    EXPECT_EQ(G_BCount, 16);
}

TEST(ApplicationReport, AnEscapingExceptionEndsInOneBoxAndTheProgramGoesOn) {
    TRecordingMessageSeam seam;
    bool after = false;
    // Guarded with no parent window turns an escaping Exception into one error report carrying its
    // message.
    auto handler = Guarded(nullptr, [] { throw Exception(u"坏了"); });
    handler();
    // Reached only because the handler did not let the exception out.
    after = true;
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].text, "坏了");
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_EQ(seam.records[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(after);
    Guarded(nullptr, [] { throw EAbort(); })(); // told the user already: silent
    EXPECT_EQ(seam.records.size(), 1u);
}

} // namespace
} // namespace tarn
