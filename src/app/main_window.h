#pragma once
// TFormMain: the program's one window. It lays out the controls, keeps the enabling rule
// and wires the handlers; the port session, the codec and the monitor pane do the work.
#include "app/com_port_bytes.h"
#include "codec/ustring.h"
#include "monitor/monitor_pane.h"
#include "monitor/send_composer.h"
#include "monitor/send_path.h"
#include "serial/com_port.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace tarn {

class TComLed;
class TPortCombo;
class ScriptEditorPage;
class TPlotPage;
class ScriptDebugger;
class ScriptRunGuard;
class TScriptBridge;
class TMonitorTools;
class TWorkspace;
class TReportCoalescer;
class TWindowProgramHost;
class ScriptFileDialogs;

struct TFormMainOptions {
    // The folder ComPort.ini lives in; empty: the folder of the running program.
    QString programDir;
    // Where ComPort.ini goes when the program folder cannot be written; empty: the
    // user's configuration folder.
    QString userConfigDir;
    // The program file whose version the caption shows; empty: the running program.
    QString programFile;
    // Device paths listed besides the system's ports (--extra-port, TARNWICK_EXTRA_PORTS).
    QStringList extraPorts;
    // The file dialogs of the window and its script page; nullptr: the real ones. Must
    // outlive the window.
    ScriptFileDialogs *fileDialogs = nullptr;
};

class TFormMain : public QWidget {
    Q_OBJECT
public:
    // `port` null: the real QSerialPort-backed port.
    explicit TFormMain(std::unique_ptr<TComPort> port = nullptr, TFormMainOptions options = {});
    ~TFormMain() override;

    // Public window operations other parts call.
    void Append_RichEditData(const QString &Str, const TColor &Textcolor);
    void Append_RichEditData(const UString &Str, const TColor &Textcolor);
    void Add_RecvCount(const TBytes &Bytes);
    void Add_SendCount(const TBytes &Bytes);
    void Update_Controls(bool Connected);
    // Queues the bytes for the port and returns at once. The echo and, when `counted`, the
    // send counter follow what the device accepts; a failure is reported once, with the
    // periodic senders stopped first. A device found gone is reported as a loss.
    void Write_Comport(const TBytes &Bytes, TSendEcho echo = TSendEcho::seNone, const UString &echoText = {},
                       bool counted = false);
    TPortWriter &portWriter() const { return *FWriter; }

    void Load_ComSettings();
    void Store_ComSettings();
    void Refresh_ComCombos();
    void Apply_ComSettings();

    // Handlers, public so tests can drive them as a click would.
    void Action_ButtonOpenExecute();
    void Action_ButtonCloseExecute();
    void SpeedButton_RefreshComportClick();
    void ComPortRxChar(int Count);
    void CheckBox_ShowCommandFormClick();

    // The script host bridge: COM_Receive on a block, Timer_Function on an empty stream.
    TBytes Do_Script(const TBytes &B);
    TBytes Do_Script_Timer(const TBytes &B);
    void Register_ScriptObjects();
    void Action_DebugScriptExecute();
    void CheckBox_Timer_ScriptClick();
    void Timer_ScriptTimer();
    TScriptBridge &scriptBridge() const { return *FBridge; }
    // Stop, reply queue and skipped ticks of script runs; the debugger beside the editor.
    ScriptRunGuard &runGuard() const { return *FRunGuard; }
    ScriptDebugger *debugger() const { return Debugger; }
    // Timestamps, scroll lock, search and capture of the monitor.
    TMonitorTools &monitorTools() const { return *FMonitorTools; }
    // Remembered state, composer history and typed baud rates.
    TWorkspace &workspace() const { return *FWorkspace; }

    // The receive monitor.
    void SpinEdit_DisplayColumsChange();
    void Label13DblClick();
    void Label_RecvCountDblClick();
    void Button_RecvClearClick();
    void Button_SaveDataClick();
    void PopupMenu_RichEditPopup();
    void Action_Show_ANSI_TextExecute();
    void Action_Show_Unicode_TextExecute();
    void Action_Show_UTF8_TextExecute();

    // The send composer and the periodic sender.
    // The memo's selection when there is one, else its whole text; lines joined by CR LF.
    UString Text_To_Send() const;
    void Action_SendHEXExecute();
    void Action_SendANSIExecute();
    void Action_SendUnicodeExecute();
    void Action_SendUTF8Execute();
    void Action_SendFileExecute();
    void CheckBox_SendClick();
    void Button_SendClearClick();
    void CheckBox_Timer_APPClick();
    void Timer_APPTimer();

    TComPort &comPort() const { return *ComPort; }
    std::uint32_t sendCount() const { return FSendCount; }
    std::uint32_t recvCount() const { return FRecvCount; }
    // Where ComPort.ini is written (the program folder, or the user's when not writable).
    QString comSettingsStorePath() const;
    // How many received blocks have been handed to the programmed-reply path.
    int repliesHandled() const { return FRepliesHandled; }

    // Controls, named as their object names.
    QWidget *PanelLeft = nullptr;
    QSplitter *Splitter1 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QWidget *Panel_ComportSetup = nullptr;
    QLabel *Label2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label_ComPort = nullptr, *Label_Baud = nullptr, *Label_Data = nullptr, *Label_Stop = nullptr,
           *Label_XOR = nullptr, *Label_Control = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr, *Combo5 = nullptr,
              *Combo6 = nullptr;
    QToolButton *SpeedButton_RefreshComport = nullptr;
    QCheckBox *CheckBox_DTR = nullptr, *CheckBox_RTS = nullptr, *CheckBox_ShowCommandForm = nullptr;
    QPushButton *Button_Open = nullptr, *Button_Close = nullptr;
    TComLed *ComLed4 = nullptr, *ComLed5 = nullptr, *ComLed6 = nullptr;
    QPushButton *Button1 = nullptr, *Button6 = nullptr;

    QWidget *PanelSend = nullptr;
    QPlainTextEdit *Memo_Send = nullptr;
    QWidget *PanelSendCommand = nullptr;
    QCheckBox *CheckBox_Send = nullptr, *CheckBox_AutoReturn = nullptr, *CheckBox_Timer_APP = nullptr;
    QPushButton *Button_SendHEX = nullptr;
    QToolButton *Button2 = nullptr;
    QPushButton *Button_SendFile = nullptr;
    QSpinBox *SpinEdit_APP = nullptr;
    QLabel *Label_Timer_APP = nullptr;
    QPushButton *Button_SendClear = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet_Result = nullptr, *TabSheet_Program = nullptr;
    TMonitorPane *RichEdit = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label10 = nullptr;
    QSpinBox *SpinEdit_DisplayColums = nullptr;
    QLabel *Label13 = nullptr, *Label_SendCount = nullptr, *Label14 = nullptr, *Label_RecvCount = nullptr;
    QPushButton *Button_RecvClear = nullptr, *Button_SaveData = nullptr;

    // The script page "程序编辑区" and its controls (owned by the page).
    ScriptEditorPage *ScriptPage = nullptr;
    TPlotPage *PlotPage = nullptr;
    QComboBox *ComboBox_Temp = nullptr;
    QComboBox *ComboBox_FunctionS = nullptr;
    QCheckBox *CheckBox_Timer_Script = nullptr;
    QSpinBox *SpinEdit_Timer_Script = nullptr;
    QLabel *Label_Timer_Script = nullptr;

    QObject *ActionList1 = nullptr;
    QAction *Action_Show_ANSI_Text = nullptr, *Action_Show_Unicode_Text = nullptr,
            *Action_Show_UTF8_Text = nullptr, *Action_SendHEX = nullptr, *Action_SendANSI = nullptr,
            *Action_SendUnicode = nullptr, *Action_SendUTF8 = nullptr, *Action_SendFile = nullptr,
            *Action_ButtonOpen = nullptr, *Action_ButtonClose = nullptr, *Action_Help = nullptr,
            *Action_LoadScript = nullptr, *Action_SaveScript = nullptr, *Action_SelectScript = nullptr,
            *Action_DebugScript = nullptr;
    QMenu *PopupMenu_RichEdit = nullptr;
    QMenu *PopupMenu_SendByCoding = nullptr;
    QTimer *Timer_APP = nullptr;
    QTimer *Timer_Script = nullptr;

    static constexpr int kMinWidth = 890;
    static constexpr int kMinHeight = 600;
    static constexpr int kSendPanelMin = 120;
    static constexpr int kSendPanelMax = 400;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Build_Left_Panel();
    QWidget *Build_Send_Panel();
    QWidget *Build_Pages();
    void Build_Actions();
    void Wire_Handlers();

    void FormCreate();
    void FormShow();
    void FormClose();
    void WMComPortBytes(TComPortBytesEvent &Message);
    void ComPortDeviceLost(const QString &message);
    void Stop_Periodic_Senders();
    void Count_Sent(std::size_t bytes);
    QString Caption_Text() const;
    QComboBox *Setting_Combo(int index) const;
    TPortCombo *Port_Combo() const;
    ScriptFileDialogs &File_Dialogs();
    void Send_Text(TTextCoding coding);
    void Show_Selection_As_Text(TTextCoding coding);
    void Set_Timer_APP_Colour(const QColor &colour);
    // The editor's text is empty: the box "没有程序代码可供执行！", caption "太着急啦".
    bool Script_Is_Empty() const;
    void Show_No_Script_Code();
    // The timer's line: "调试Timer_Function函数出口字节流 R: " + time, then the hex, in white.
    void Append_Timer_Result(const TBytes &R);
    // One script-timer run and send; false when the run failed and the timer was stopped.
    bool Script_Timer_Send();
    // The script timer ends: timer stopped, box unticked (its handler runs).
    void Stop_Script_Timer();

    std::unique_ptr<TComPort> ComPort;
    TFormMainOptions FOptions;
    std::uint32_t FSendCount = 0;
    std::uint32_t FRecvCount = 0;
    QString FPath;
    QString FVersion;
    bool FShown = false;
    bool FSendHasText = false;
    std::vector<QObject *> FGoverned;
    int FRepliesHandled = 0;
    std::unique_ptr<ScriptFileDialogs> FOwnDialogs;
    std::unique_ptr<TPortWriter> FWriter;
    std::unique_ptr<TSendPath> FSendPath;
    std::unique_ptr<TWindowProgramHost> FProgramHost;
    std::unique_ptr<TScriptBridge> FBridge;
    std::unique_ptr<TReportCoalescer> FReplyReports;
    std::unique_ptr<ScriptRunGuard> FRunGuard;
    ScriptDebugger *Debugger = nullptr;
    bool FCloseAfterRun = false;
    void Build_Script_Control();
    void Reply_Block(const TBytes &B);
    TMonitorTools *FMonitorTools = nullptr; // owned by the pane
    std::unique_ptr<TWorkspace> FWorkspace;
};

// Window-level rules kept apart so they read (and test) as the rules they are.
bool Splitter1CanResize(int newWidth);
bool Splitter2CanResize(int newHeight);

} // namespace tarn
