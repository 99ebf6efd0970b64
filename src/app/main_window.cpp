/*
 * Builds and runs the main serial-terminal window: the port setup panel, the send composer, the
 * receive monitor, the script editor and plot pages, and the wiring between them, the port and the
 * script engine. Construction runs Build_Actions, the left panel, the send panel, the pages,
 * Wire_Handlers and FormCreate in that order; the first show then loads port settings and the
 * workspace. Received blocks go from ComPortRxChar into the monitor and, while the reply box is
 * ticked, as posted events to the run guard, which calls Reply_Block to run COM_Receive and write
 * its result. Every outgoing byte passes through Write_Comport into TSendPath and TPortWriter,
 * whose failures stop both periodic senders. Update_Controls applies Control_Enabling to controls
 * found by object name, so the names given here are part of that contract.
 */
#include "app/main_window.h"
#include "i18n/ui_text.h"
#include "app/language_choice.h"

#include "app/application.h"
#include "app/control_enabling.h"
#include "app/file_version.h"
#include "app/theme.h"
#include "app/window_art.h"
#include "app/workspace.h"
#include "monitor/monitor_text.h"
#include "monitor/monitor_tools.h"
#include "plot/plot_page.h"
#include "scripting/script_editor_page.h"
#include "scripting/script_file_dialogs.h"
#include "scripting/script_bridge.h"
#include "engine/host/scripter.h"
#include "scripting/script_debugger.h"
#include "scripting/script_run_guard.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/sys_hooks.h"
#include "codec/hex_codec.h"
#include "monitor/column_ruler.h"
#include "monitor/file_send.h"
#include "monitor/message_seam.h"
#include "serial/com_led.h"
#include "serial/com_settings_file.h"
#include "serial/port_combo.h"
#include "serial/qt_com_port.h"

#if TARN_HAS_HELP
#include "app/about_window.h"
#include "app/help_document.h"
#endif

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>
#include <QDateTime>
#include <QTime>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarn {

namespace {

// kNoScriptCode as the window shows it, translated.
constexpr const char *kNoScriptCodeSource = QT_TRANSLATE_NOOP("TUi", "没有程序代码可供执行！");

// Where column 0 of the memo's text starts in its viewport: the middle of the caret's
// rectangle there, which Qt widens evenly on both sides.
qreal Memo_Column_Zero(const QPlainTextEdit *memo) {
    const QRect r = memo->cursorRect(QTextCursor(memo->document()));
    // For example, x 4, width 3 and caret width 1 give 4 + (3 - 1) / 2 = 5.0.
    return r.x() + (r.width() - memo->cursorWidth()) / 2.0;
}

// A narrow strip whose caption reads top to bottom.
QLabel *Make_Vertical_Caption(const QString &chars, QWidget *parent) {
    // Spaces become line breaks, so "发 送 输 入" shows one character per line.
    auto *label = new QLabel(QString(chars).replace(u' ', u'\n'), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(22);
    return label;
}

template <typename W> W *Named(W *widget, const char *name) {
    // Object names are how findChild and the enabling rule locate controls, so each name must be
    // unique and match the rule's.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *Make_Label(QWidget *parent, const char *name, const QString &text) {
    return Named(new QLabel(text, parent), name);
}

QSpinBox *Make_Spin(QWidget *parent, const char *name, int min, int max, int value) {
    auto *spin = Named(new QSpinBox(parent), name);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

// Buttons follow their action as the designer's action links do: enabled state always,
// caption only when the button has none of its own.
void Link_Button(QAbstractButton *button, QAction *action) {
    // A caption given to the button keeps precedence; only a blank button takes the action's text.
    if (button->text().isEmpty())
        button->setText(action->text());
    button->setEnabled(action->isEnabled());
    // The button is the connection's context, so the link ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    // Clicking triggers the action, so handlers connected to triggered in Wire_Handlers run for
    // both button and menu use.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

} // namespace

// What the program libraries reach of the window: the monitor log and the port.
class TWindowProgramHost : public TProgramHost {
public:
    // Holds a reference to the window, which owns this host through FProgramHost and outlives it.
    explicit TWindowProgramHost(TFormMain &window) : FWindow(window) {}
    // Script log lines are shown in red in the monitor.
    void To_Log(const UString &line) override { FWindow.Append_RichEditData(line, clRed); }
    bool SendData_TO_COMport(const TBytes &bytes) override {
        // The script learns of a closed port from the result; nothing is echoed.
        if (!FWindow.comPort().connected())
            return false;
        // A script's write is echoed in the monitor as hex lines.
        FWindow.Write_Comport(bytes, TSendEcho::seHexLines);
        return true;
    }

private:
    TFormMain &FWindow;
};

// Always false: the handle between the left panel and the right side is disabled with it.
bool Splitter1CanResize(int) { return false; }

bool Splitter2CanResize(int newHeight) {
    // Inclusive range: heights equal to kSendPanelMin or kSendPanelMax pass.
    return newHeight >= TFormMain::kSendPanelMin && newHeight <= TFormMain::kSendPanelMax;
}

// A null port gets a TQtComPort, so callers can inject their own port while the program uses the
// real one.
TFormMain::TFormMain(std::unique_ptr<TComPort> port, TFormMainOptions options)
    : ComPort(port ? std::move(port) : std::make_unique<TQtComPort>()), FOptions(std::move(options)) {
    setObjectName(QStringLiteral("FormMain"));
    setFont(Window_Font());
    // Actions come first because the panels built next link their buttons to them.
    Build_Actions();

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    outer->addWidget(Splitter1);
    Build_Left_Panel();
    Splitter1->addWidget(PanelLeft);

    Splitter2 = Named(new QSplitter(Qt::Vertical, Splitter1), "Splitter2");
    Splitter2->setHandleWidth(1);
    Splitter2->setChildrenCollapsible(false);
    // The send panel is index 0, the top pane; the pages are index 1 below it.
    Splitter2->addWidget(Build_Send_Panel());
    Splitter2->addWidget(Build_Pages());
    // Stretch factors 0 and 1 give all extra height to the pages; the send panel grows only by
    // dragging.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // Initial pane heights 180 and 400 px, held within the send panel's fixed minimum and maximum.
    Splitter2->setSizes({180, 400});
    Splitter1->addWidget(Splitter2);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The left panel keeps its width: its splitter refuses every drag.
    Splitter1->handle(1)->setEnabled(Splitter1CanResize(0));
    Splitter1->setHandleWidth(1);

    Timer_APP = Named(new QTimer(this), "Timer_APP");
    Timer_Script = Named(new QTimer(this), "Timer_Script");

    // Handlers reach FRunGuard, FWriter and the other members made in FormCreate only when a
    // signal fires, which is after FormCreate has run.
    Wire_Handlers();
    FormCreate();
}

TFormMain::~TFormMain() {
    // The global host is cleared only when it is still this window's, so a host installed by
    // another window is left alone.
    if (ProgramHost() == FProgramHost.get())
        SetProgramHost(nullptr);
}

void TFormMain::Build_Actions() {
    // A plain QObject child of the window parents all actions, so findChild on the window still
    // reaches them by name.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    auto make = [this](const char *name, const QString &caption, const QString &category, bool enabled) {
        auto *action = Named(new QAction(caption, ActionList1), name);
        // Only the open and close actions carry the "Button" category.
        action->setProperty("category", category);
        action->setEnabled(enabled);
        return action;
    };
    const QString button = QStringLiteral("Button");
    Action_Show_ANSI_Text = make("Action_Show_ANSI_Text", TUi::tr("显示ANSI字符串"), {}, true);
    Action_Show_Unicode_Text = make("Action_Show_Unicode_Text", TUi::tr("显示Unicode字符串"), {}, true);
    Action_Show_UTF8_Text = make("Action_Show_UTF8_Text", TUi::tr("显示UTF8字符串"), {}, true);
    Action_SendHEX = make("Action_SendHEX", TUi::tr("发送HEX"), {}, true);
    // The three coding sends start disabled; this stands until Update_Controls applies the
    // enabling rule at first show.
    Action_SendANSI = make("Action_SendANSI", TUi::tr("按 ANSI 编码发送"), {}, false);
    Action_SendUnicode = make("Action_SendUnicode", TUi::tr("按 Unicode 编码发送"), {}, false);
    Action_SendUTF8 = make("Action_SendUTF8", TUi::tr("按 UTF8 编码发送"), {}, false);
    Action_SendFile = make("Action_SendFile", TUi::tr("发送文件"), {}, true);
    Action_ButtonOpen = make("Action_ButtonOpen", TUi::tr("打开串口"), button, true);
    Action_ButtonClose = make("Action_ButtonClose", TUi::tr("关闭串口"), button, true);
    Action_Help = make("Action_Help", TUi::tr("帮助说明"), {}, true);
    // Action_LoadScript, Action_SaveScript, Action_SelectScript and Action_DebugScript
    // belong to the script page and are taken from it when it is built.

    PopupMenu_RichEdit = Named(new QMenu(this), "PopupMenu_RichEdit");
    PopupMenu_RichEdit->addActions({Action_Show_ANSI_Text, Action_Show_Unicode_Text, Action_Show_UTF8_Text});
    PopupMenu_SendByCoding = Named(new QMenu(this), "PopupMenu_SendByCoding");
    PopupMenu_SendByCoding->addActions({Action_SendANSI, Action_SendUnicode, Action_SendUTF8});
    PopupMenu_SendByCoding->addSeparator();
    PopupMenu_SendByCoding->addAction(Action_SendFile);
}

void TFormMain::Build_Left_Panel() {
    PanelLeft = Named(new QWidget(this), "PanelLeft");
    // Fixed 193 px wide, which together with the disabled splitter handle keeps the panel's width.
    PanelLeft->setFixedWidth(193);
    PanelLeft->setAttribute(Qt::WA_StyledBackground);
    auto *left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(4, 4, 4, 6);
    left->setSpacing(6);

    Panel_ComportSetup = Named(new QWidget(PanelLeft), "Panel_ComportSetup");
    Panel_ComportSetup->setFixedHeight(248);
    Panel_ComportSetup->setAttribute(Qt::WA_StyledBackground);
    auto *setup = new QVBoxLayout(Panel_ComportSetup);
    setup->setContentsMargins(0, 0, 0, 0);
    setup->setSpacing(4);
    Label2 = Make_Label(Panel_ComportSetup, "Label2", TUi::tr("串口参数设置"));
    Label2->setAlignment(Qt::AlignCenter);
    setup->addWidget(Label2);

    GroupBox1 = Named(new QGroupBox(Panel_ComportSetup), "GroupBox1");
    auto *grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(6, 8, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(5);
    struct Row {
        QLabel **label;
        const char *labelName;
        const char *caption;
        QComboBox **combo;
        const char *comboName;
    };
    // Captions are marked for translation extraction only; the loop shows them as source text
    // through fromUtf8.
    const Row rows[] = {
        {&Label_ComPort, "Label_ComPort", QT_TRANSLATE_NOOP("TUi", "串口号："), &Combo1, "Combo1"},
        {&Label_Baud, "Label_Baud", QT_TRANSLATE_NOOP("TUi", "波特率："), &Combo2, "Combo2"},
        {&Label_Data, "Label_Data", QT_TRANSLATE_NOOP("TUi", "数据位:"), &Combo3, "Combo3"},
        {&Label_Stop, "Label_Stop", QT_TRANSLATE_NOOP("TUi", "停止位:"), &Combo4, "Combo4"},
        {&Label_XOR, "Label_XOR", QT_TRANSLATE_NOOP("TUi", "校验位："), &Combo5, "Combo5"},
        {&Label_Control, "Label_Control", QT_TRANSLATE_NOOP("TUi", "流控制："), &Combo6, "Combo6"},
    };
    // r is both the grid row and the test that picks the first row's special combo.
    int r = 0;
    // Row 0 gets a TPortCombo, which Port_Combo later static_casts Combo1 back to.
    for (const Row &row : rows) {
        *row.label = Make_Label(GroupBox1, row.labelName, QString::fromUtf8(row.caption));
        *row.combo = Named(r == 0 ? new TPortCombo(FOptions.extraPorts, GroupBox1) : new QComboBox(GroupBox1),
                           row.comboName);
        (*row.combo)->setEditable(false);
        (*row.combo)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        (*row.combo)->setMinimumContentsLength(4);
        grid->addWidget(*row.label, r, 0);
        // The port combo takes one column, leaving column 2 for the refresh button; the other
        // combos span columns 1 and 2.
        grid->addWidget(*row.combo, r, 1, 1, r == 0 ? 1 : 2);
        ++r;
    }
    // The port caption is drawn red.
    Set_Caption_Colour(Label_ComPort, Qt::red);
    Label_ComPort->setToolTip(TUi::tr("双击刷新当前计算机串口"));
    SpeedButton_RefreshComport = Named(new QToolButton(GroupBox1), "SpeedButton_RefreshComport");
    SpeedButton_RefreshComport->setIcon(Refresh_Icon());
    SpeedButton_RefreshComport->setToolTip(TUi::tr("查找电脑当前可用串口"));
    SpeedButton_RefreshComport->setAutoRaise(true);
    SpeedButton_RefreshComport->setFixedSize(24, 24);
    SpeedButton_RefreshComport->setIconSize(QSize(16, 16));
    SpeedButton_RefreshComport->setStyleSheet(QStringLiteral("padding: 1px;"));
    grid->addWidget(SpeedButton_RefreshComport, 0, 2);
    grid->setColumnStretch(1, 1);
    setup->addWidget(GroupBox1, 1);

    auto *boxes = new QHBoxLayout;
    CheckBox_DTR = Named(new QCheckBox(QStringLiteral("DTR"), Panel_ComportSetup), "CheckBox_DTR");
    CheckBox_RTS = Named(new QCheckBox(QStringLiteral("RTS"), Panel_ComportSetup), "CheckBox_RTS");
    CheckBox_ShowCommandForm =
        Named(new QCheckBox(TUi::tr("编程回复"), Panel_ComportSetup), "CheckBox_ShowCommandForm");
    boxes->addWidget(CheckBox_DTR);
    boxes->addWidget(CheckBox_RTS);
    boxes->addWidget(CheckBox_ShowCommandForm);
    setup->addLayout(boxes);
    left->addWidget(Panel_ComportSetup);

    auto *buttons = new QHBoxLayout;
    Button_Open = Named(new QPushButton(PanelLeft), "Button_Open");
    Button_Close = Named(new QPushButton(PanelLeft), "Button_Close");
    Link_Button(Button_Open, Action_ButtonOpen);
    Link_Button(Button_Close, Action_ButtonClose);
    buttons->addWidget(Button_Open);
    buttons->addWidget(Button_Close);
    left->addLayout(buttons);

    auto *lamps = new QHBoxLayout;
    // The lamps are lit by port signals connected in Wire_Handlers: red for connected, yellow for
    // writing, green for reading.
    ComLed4 = Named(new TComLed(QColor(255, 40, 40), PanelLeft), "ComLed4");
    ComLed5 = Named(new TComLed(QColor(255, 230, 0), PanelLeft), "ComLed5");
    ComLed6 = Named(new TComLed(QColor(40, 230, 40), PanelLeft), "ComLed6");
    ComLed4->setToolTip(TUi::tr("串口已打开"));
    ComLed5->setToolTip(TUi::tr("正在发送"));
    ComLed6->setToolTip(TUi::tr("正在接收"));
    lamps->addStretch();
    for (TComLed *led : {ComLed4, ComLed5, ComLed6}) {
        lamps->addWidget(led);
        lamps->addStretch();
    }
    left->addLayout(lamps);

    auto *picture = Named(new QLabel(PanelLeft), "Picture");
    picture->setFrameShape(QFrame::Box);
    picture->setFixedSize(150, 150);
    picture->setPixmap(Left_Picture());
    picture->setAlignment(Qt::AlignCenter);
    left->addWidget(picture, 0, Qt::AlignHCenter);
    auto *pictureCaption = Named(new QLabel(TUi::tr("Tarnwick 串口调试"), PanelLeft), "PictureCaption");
    pictureCaption->setAlignment(Qt::AlignCenter);
    left->addWidget(pictureCaption);
    left->addStretch(1);

    auto *bottom = new QHBoxLayout;
    // The help button follows Action_Help. The about button has no action and is connected
    // directly in Wire_Handlers, and only when TARN_HAS_HELP is set.
    Button1 = Named(new QPushButton(TUi::tr("帮助"), PanelLeft), "Button1");
    Link_Button(Button1, Action_Help);
    Button6 = Named(new QPushButton(TUi::tr("关于"), PanelLeft), "Button6");
    bottom->addWidget(Button1);
    bottom->addWidget(Button6);
    left->addLayout(bottom);
    // The path is computed on each call because FPath is only set later, in FormCreate.
    left->addWidget(new TLanguageChoice([this] { return comSettingsStorePath(); }, PanelLeft));
}

QWidget *TFormMain::Build_Send_Panel() {
    PanelSend = Named(new QWidget(this), "PanelSend");
    // Both limits come from the class constants that Splitter2CanResize also checks.
    PanelSend->setMinimumHeight(kSendPanelMin);
    PanelSend->setMaximumHeight(kSendPanelMax);
    auto *v = new QVBoxLayout(PanelSend);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *ruler = new TColumnRuler(PanelSend);
    v->addWidget(ruler);
    auto *h = new QHBoxLayout;
    h->setSpacing(0);
    h->addWidget(Make_Vertical_Caption(TUi::tr("发 送 输 入"), PanelSend));
    Memo_Send = Named(new QPlainTextEdit(PanelSend), "Memo_Send");
    QFont memoFont;
    memoFont.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                          QStringLiteral("DejaVu Sans Mono")});
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPointSize(12);
    Memo_Send->setFont(memoFont);
    // The object-name selector keeps the teal text colour from reaching other editors.
    Memo_Send->setStyleSheet(QStringLiteral("QPlainTextEdit#Memo_Send { color: #008080; }"));
    Memo_Send->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Send->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines are not wrapped: the horizontal bar scrolls them, and the ruler stays true.
    Memo_Send->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Send->setMinimumHeight(20);
    // The selection stays visible without focus: the inactive highlight is the active one.
    QPalette pal = Memo_Send->palette();
    // The active highlight colours are copied into the inactive group.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    Memo_Send->setPalette(pal);
    // The ruler tracks the memo's column-0 position and the width of '0' as its cell width, which
    // is exact only for the monospace fonts chosen above.
    ruler->follow(
        Memo_Send, [this] { return Memo_Column_Zero(Memo_Send); },
        [this] { return QFontMetricsF(Memo_Send->font()).horizontalAdvance(u'0'); });
    h->addWidget(Memo_Send, 1);
    v->addLayout(h, 1);

    PanelSendCommand = Named(new QWidget(PanelSend), "PanelSendCommand");
    // Fixed 41 px high.
    PanelSendCommand->setFixedHeight(41);
    PanelSendCommand->setAttribute(Qt::WA_StyledBackground);
    // Light-yellow info colour, so its texts are dark whatever the theme.
    // A disabled caption must look disabled: the colour rule names that state too.
    PanelSendCommand->setStyleSheet(QStringLiteral(
        "QWidget#PanelSendCommand { background-color: #ffffe1; } "
        "QWidget#PanelSendCommand > QCheckBox, QWidget#PanelSendCommand > QLabel { color: black; } "
        "QWidget#PanelSendCommand > QCheckBox:disabled, QWidget#PanelSendCommand > QLabel:disabled "
        "{ color: #9a9a8c; }"));
    auto *cmd = new QHBoxLayout(PanelSendCommand);
    cmd->setContentsMargins(6, 4, 6, 4);
    CheckBox_Send = Named(new QCheckBox(TUi::tr("HEX 字符串"), PanelSendCommand), "CheckBox_Send");
    CheckBox_Send->setChecked(true);
    Button_SendHEX = Named(new QPushButton(PanelSendCommand), "Button_SendHEX");
    Link_Button(Button_SendHEX, Action_SendHEX);
    Button2 = Named(new QToolButton(PanelSendCommand), "Button2");
    Button2->setDefaultAction(Action_SendANSI);
    Button2->setMenu(PopupMenu_SendByCoding);
    Button2->setPopupMode(QToolButton::MenuButtonPopup);
    Button2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The minimum width is the caption's width plus 44 px of room for the menu arrow and padding.
    Button2->setMinimumWidth(Button2->fontMetrics().horizontalAdvance(Action_SendANSI->text()) + 44);
    // On the action too: the button copies the action's tool tip whenever the action changes.
    Action_SendANSI->setToolTip(TUi::tr("由于皮肤bug,请使用鼠标右键菜单"));
    Button2->setToolTip(Action_SendANSI->toolTip());
    Button2->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-click opens the coding menu at the click point, as a second way to reach it besides
    // the arrow.
    connect(Button2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu_SendByCoding->popup(Button2->mapToGlobal(at)); });
    // The file send has a button of its own: the split button's menu is out of reach
    // whenever the text sends are disabled, and the file send is not.
    Button_SendFile = Named(new QPushButton(PanelSendCommand), "Button_SendFile");
    Link_Button(Button_SendFile, Action_SendFile);
    CheckBox_AutoReturn = Named(new QCheckBox(TUi::tr("自动换行"), PanelSendCommand), "CheckBox_AutoReturn");
    CheckBox_AutoReturn->setChecked(true);
    CheckBox_Timer_APP = Named(new QCheckBox(TUi::tr("定时发送"), PanelSendCommand), "CheckBox_Timer_APP");
    // Interval range 1 to 1000000 ms, default 1000.
    SpinEdit_APP = Make_Spin(PanelSendCommand, "SpinEdit_APP", 1, 1000000, 1000);
    Label_Timer_APP = Make_Label(PanelSendCommand, "Label_Timer_APP", QStringLiteral("ms"));
    Button_SendClear = Named(new QPushButton(TUi::tr("清除"), PanelSendCommand), "Button_SendClear");
    // Widgets are added in this order, left to right, before the stretch pushes the clear button
    // to the right edge.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox_Send, Button_SendHEX, Button2, Button_SendFile,
                                                        CheckBox_AutoReturn, CheckBox_Timer_APP, SpinEdit_APP,
                                                        Label_Timer_APP})
        cmd->addWidget(w);
    cmd->addStretch(1);
    cmd->addWidget(Button_SendClear);
    v->addWidget(PanelSendCommand);
    return PanelSend;
}

QWidget *TFormMain::Build_Pages() {
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->setDocumentMode(true);

    TabSheet_Result = Named(new QWidget, "TabSheet_Result");
    auto *v = new QVBoxLayout(TabSheet_Result);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *ruler = new TColumnRuler(TabSheet_Result);
    v->addWidget(ruler);
    auto *h = new QHBoxLayout;
    h->setSpacing(0);
    h->addWidget(Make_Vertical_Caption(TUi::tr("交 互 监 测"), TabSheet_Result));
    // The monitor pane replaces a rich edit; its menu is custom so that PopupMenu_RichEdit is
    // shown.
    RichEdit = new TMonitorPane(TabSheet_Result);
    RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu_RichEdit->popup(RichEdit->mapToGlobal(at)); });
    // Unlike the send memo, the monitor reports its own text origin and cell width.
    ruler->follow(RichEdit, [this] { return RichEdit->textOriginX(); }, [this] { return RichEdit->cellWidth(); });
    h->addWidget(RichEdit, 1);
    v->addLayout(h, 1);
    Panel1 = Named(new QWidget(TabSheet_Result), "Panel1");
    Panel1->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 4, 6, 4);
    Label10 = Make_Label(Panel1, "Label10", TUi::tr("显示列宽："));
    // Display width from 8 to 1000 columns, default 16, fed into G_BCount on change.
    SpinEdit_DisplayColums = Make_Spin(Panel1, "SpinEdit_DisplayColums", 8, 1000, 16);
    Label13 = Make_Label(Panel1, "Label13", TUi::tr("发送: "));
    Label_SendCount = Make_Label(Panel1, "Label_SendCount", QStringLiteral("0"));
    Label14 = Make_Label(Panel1, "Label14", TUi::tr("接收: "));
    Label_RecvCount = Make_Label(Panel1, "Label_RecvCount", QStringLiteral("0"));
    for (QLabel *l : {Label13, Label_SendCount})
        l->setToolTip(TUi::tr("双击清除发送计数"));
    for (QLabel *l : {Label14, Label_RecvCount})
        l->setToolTip(TUi::tr("双击清除接收计数"));
    // The counters change with every block. A fixed size keeps a new number from asking
    // the window for a new layout each time, which costs far more than the block itself.
    for (QLabel *l : {Label_SendCount, Label_RecvCount})
        l->setFixedSize(std::max(80, l->fontMetrics().horizontalAdvance(QStringLiteral("4294967295")) + 8),
                        l->sizeHint().height());
    Button_RecvClear = Named(new QPushButton(TUi::tr("清除"), Panel1), "Button_RecvClear");
    Button_SaveData = Named(new QPushButton(TUi::tr("保存数据"), Panel1), "Button_SaveData");
    for (QWidget *w : std::initializer_list<QWidget *>{Label10, SpinEdit_DisplayColums, Label13, Label_SendCount,
                                                        Label14, Label_RecvCount})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(Button_RecvClear);
    bar->addWidget(Button_SaveData);
    v->addWidget(Panel1);
    // The tools take references to the monitor, its menu, its tab and its bar, so these must
    // outlive them.
    FMonitorTools = new TMonitorTools(*RichEdit, *PopupMenu_RichEdit, *TabSheet_Result, *Panel1);
    PageControl1->addTab(TabSheet_Result, TUi::tr("串口交互监测 "));

    // The script page "程序编辑区": editor, templates and script files. It reports its
    // failures through the application-wide report and its boxes through the message seam.
    ScriptPage = new ScriptEditorPage(&File_Dialogs());
    // The page is created without a parent; adding it as a tab reparents it into the window, which
    // is how findChild reaches its controls.
    TabSheet_Program = ScriptPage;
    TabSheet_Program->setObjectName(QStringLiteral("TabSheet_Program"));
    // Errors from the page go to the application-wide report with this window as the source.
    ScriptPage->setErrorReport([this](QWidget *, const std::exception &error) { ApplicationEvents1Exception(this, error); });
    // The page owns these controls and actions; the window keeps pointers to them so its handlers
    // and the enabling rule can reach them.
    ComboBox_Temp = ScriptPage->ComboBox_Temp();
    ComboBox_FunctionS = ScriptPage->ComboBox_FunctionS();
    CheckBox_Timer_Script = ScriptPage->CheckBox_Timer_Script();
    SpinEdit_Timer_Script = ScriptPage->SpinEdit_Timer_Script();
    Label_Timer_Script = ScriptPage->Label_Timer_Script();
    Action_LoadScript = ScriptPage->Action_LoadScript();
    Action_SaveScript = ScriptPage->Action_SaveScript();
    Action_SelectScript = ScriptPage->Action_SelectScript();
    Action_DebugScript = ScriptPage->Action_DebugScript();
    PageControl1->addTab(TabSheet_Program, TUi::tr("程序编辑区"));
    // The plot page draws what scripts plot (Plot, Plot_Clear).
    PlotPage = new TPlotPage;
    // From here on, script plot calls draw on this page.
    SetPlotSink(PlotPage);
    PageControl1->addTab(PlotPage, TUi::tr("数据曲线"));
    return PageControl1;
}

void TFormMain::Wire_Handlers() {
    // Every handler below is wrapped by Guarded with this window, except the three lamp links and
    // the writer, debugger and run-guard connections.
    auto guard = [this](auto handler) { return Guarded(this, handler); };
    connect(Action_ButtonOpen, &QAction::triggered, this, guard([this] { Action_ButtonOpenExecute(); }));
    connect(Action_ButtonClose, &QAction::triggered, this, guard([this] { Action_ButtonCloseExecute(); }));
    connect(SpeedButton_RefreshComport, &QToolButton::clicked, this,
            guard([this] { SpeedButton_RefreshComportClick(); }));
    connect(CheckBox_ShowCommandForm, &QCheckBox::toggled, this, guard([this] { CheckBox_ShowCommandFormClick(); }));
    // rxChar carries the number of bytes ready to read.
    connect(ComPort.get(), &TComPort::rxChar, this, guard([this](int count) { ComPortRxChar(count); }));
    connect(ComPort.get(), &TComPort::deviceLost, this,
            guard([this](const QString &message) { ComPortDeviceLost(message); }));
    // The lamps follow port state directly, with no guard, since setLit only changes a lamp.
    connect(ComPort.get(), &TComPort::connectedChanged, ComLed4, &TComLed::setLit);
    connect(ComPort.get(), &TComPort::writingChanged, ComLed5, &TComLed::setLit);
    connect(ComPort.get(), &TComPort::readingChanged, ComLed6, &TComLed::setLit);

    // Memo_SendChange, RichEditChange and the HEX box re-apply the enabling rule.
    auto refresh = guard([this] { Update_Controls(ComPort->connected()); });
    // Whether the memo has visible text is cached in FSendHasText, which Update_Controls reads
    // instead of the memo.
    connect(Memo_Send, &QPlainTextEdit::textChanged, this, guard([this] {
                FSendHasText = Has_Visible_Text(Memo_Send->toPlainText());
                Update_Controls(ComPort->connected());
            }));
    // A change of monitor text can enable or disable controls that depend on it, such as saving.
    connect(RichEdit, &TMonitorPane::textChanged, this, refresh);
    connect(CheckBox_Send, &QCheckBox::toggled, this, guard([this] { CheckBox_SendClick(); }));

    // The receive monitor.
    connect(SpinEdit_DisplayColums, &QSpinBox::valueChanged, this, guard([this] { SpinEdit_DisplayColumsChange(); }));
    // Double-clicks on the counter labels are caught in eventFilter and reset the counters.
    for (QLabel *label : {Label13, Label_SendCount, Label14, Label_RecvCount})
        label->installEventFilter(this);
    // Just before the monitor menu opens, its decode actions are enabled or disabled by the
    // current selection.
    connect(PopupMenu_RichEdit, &QMenu::aboutToShow, this, guard([this] { PopupMenu_RichEditPopup(); }));
    connect(Action_Show_ANSI_Text, &QAction::triggered, this, guard([this] { Action_Show_ANSI_TextExecute(); }));
    connect(Action_Show_Unicode_Text, &QAction::triggered, this,
            guard([this] { Action_Show_Unicode_TextExecute(); }));
    connect(Action_Show_UTF8_Text, &QAction::triggered, this, guard([this] { Action_Show_UTF8_TextExecute(); }));
    connect(Button_RecvClear, &QPushButton::clicked, this, guard([this] { Button_RecvClearClick(); }));
    connect(Button_SaveData, &QPushButton::clicked, this, guard([this] { Button_SaveDataClick(); }));

    // The send composer and the periodic sender.
    connect(Action_SendHEX, &QAction::triggered, this, guard([this] { Action_SendHEXExecute(); }));
    connect(Action_SendANSI, &QAction::triggered, this, guard([this] { Action_SendANSIExecute(); }));
    connect(Action_SendUnicode, &QAction::triggered, this, guard([this] { Action_SendUnicodeExecute(); }));
    connect(Action_SendUTF8, &QAction::triggered, this, guard([this] { Action_SendUTF8Execute(); }));
    connect(Action_SendFile, &QAction::triggered, this, guard([this] { Action_SendFileExecute(); }));
    connect(Button_SendClear, &QPushButton::clicked, this, guard([this] { Button_SendClearClick(); }));
    connect(CheckBox_Timer_APP, &QCheckBox::toggled, this, guard([this] { CheckBox_Timer_APPClick(); }));
    connect(Timer_APP, &QTimer::timeout, this, guard([this] { Timer_APPTimer(); }));

    // The script bridge.
    connect(ScriptPage, &ScriptEditorPage::debugScriptRequested, this, guard([this] { Action_DebugScriptExecute(); }));
    connect(ScriptPage, &ScriptEditorPage::scriptTimerClicked, this, guard([this] { CheckBox_Timer_ScriptClick(); }));
    connect(Timer_Script, &QTimer::timeout, this, guard([this] { Timer_ScriptTimer(); }));
#if TARN_HAS_HELP
    // A shell is made per command, parented to the window for its dialogs; FPath comes from
    // FormCreate.
    connect(Action_Help, &QAction::triggered, this, guard([this] {
                DesktopHelpShell shell(this);
                runHelpCommand(shell, FPath);
            }));
    connect(Button6, &QPushButton::clicked, this, guard([this] { showAboutWindow(this); }));
#endif
}

void TFormMain::FormCreate() {
    // Starts at 890 x 590.
    resize(890, 590);
    // FormCanResize: never smaller than 890 x 600.
    setMinimumSize(kMinWidth, kMinHeight);
    // The scripter with its desktop machine and the libraries "qrvmTBytes" and
    // "uHEXFunction"; the libraries log to the monitor and write to this window's port.
    FProgramHost = std::make_unique<TWindowProgramHost>(*this);
    // Registers the host globally for the script libraries; the destructor takes it back.
    SetProgramHost(FProgramHost.get());
    // Script beeps use the application's beep.
    syslib::SetBeepHandler([] { QApplication::beep(); });
    FBridge = std::make_unique<TScriptBridge>();
    FWriter = std::make_unique<TPortWriter>(*ComPort);
    // Echo lines are shown in lime, sent byte counts go to the counter, and every piece written is
    // also handed to the monitor tools.
    FSendPath = std::make_unique<TSendPath>(
        *FWriter, TSendPath::TSinks{[this](const UString &line) { Append_RichEditData(line, clLime); },
                                    [this](std::size_t n) { Count_Sent(n); },
                                    [this](std::span<const std::uint8_t> piece) {
                                        FMonitorTools->sent(TBytes(piece.begin(), piece.end()));
                                    }});
    // Writer failures arrive here, so every send path, whether composer, timer, file or script
    // reply, shares one failure path.
    connect(FWriter.get(), &TPortWriter::failed, this, [this](const QString &message) {
        // Stopped before the report, so a failing port gives one box and not one per tick.
        Stop_Periodic_Senders();
        ApplicationEvents1Exception(this, EComPort(message.toStdU16String()));
    });
    // The coalescer shows reply errors as error boxes, one at a time.
    FReplyReports = std::make_unique<TReportCoalescer>(
        [this](const QString &message) { Show_Message(this, message, TUi::tr("出错啦"), TMsgDlgType::mtError); });
    // Needs FBridge first, since the run guard and debugger use its scripter.
    Build_Script_Control();
    // A programDir option overrides the program's folder, and a trailing '/' is ensured, so
    // "/usr/bin" becomes "/usr/bin/".
    FPath = FOptions.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : FOptions.programDir;
    if (!FPath.endsWith(u'/'))
        FPath += u'/';
    ScriptPage->setProgramFolder(FPath);
#if TARN_HAS_HELP
    // The help files are written before the first show, and failures do not stop start-up.
    extractHelpFileAtStart(FPath);
#endif
    {
        // The design-time enabling stands until the first show applies the rule.
        const QSignalBlocker quiet(Memo_Send);
        // The memo signals are blocked so the textChanged handler does not run the enabling rule
        // yet.
        Memo_Send->clear();
        FSendHasText = false;
    }
    const QString programFile =
        FOptions.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : FOptions.programFile;
    // The version is read from the program file, or from the file the options name instead.
    FVersion = QString::fromStdString(Get_FileVersion(programFile.toStdString()));
    // The workspace is created last because it takes the whole window; FormShow loads it and
    // FormClose saves it.
    FWorkspace = std::make_unique<TWorkspace>(*this);
}

void TFormMain::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!FShown) {
        FShown = true;
        // Centres the window on the available area of its screen on first show only.
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        try {
            // Errors here are reported through the application report instead of leaving
            // showEvent.
            FormShow();
        } catch (const std::exception &error) {
            ApplicationEvents1Exception(this, error);
        }
    }
}

void TFormMain::FormShow() {
    // Settings are loaded into the port before the combos are refreshed to show them, and controls
    // start in the disconnected state because the port is closed at first show.
    Load_ComSettings();
    FWorkspace->load();
    Refresh_ComCombos();
    Update_Controls(false);
    Register_ScriptObjects();
    // The monitor tab is shown first.
    PageControl1->setCurrentIndex(0);
    setWindowTitle(Caption_Text());
}

QString TFormMain::Caption_Text() const {
    const QString programFile =
        FOptions.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : FOptions.programFile;
    // The caption repeats the file-version lookup on each call.
    return TUi::tr("\"Quessa\" 可编程串口调试工具 Tarnwick  V") +
           QString::fromStdString(Get_FileVersion(programFile.toStdString())) + u' ' +
           QString::fromLatin1(Bitness_Label()) + QStringLiteral(" (Linux Qt)");
}

void TFormMain::closeEvent(QCloseEvent *e) {
    // Closing never kills a run: the run is stopped first and the window closes when it ends.
    if (FRunGuard->running()) {
        // The close is refused while a script runs; on Yes the stop is requested and runFinished
        // closes the window again.
        e->ignore();
        if (Show_Message(this, TUi::tr("脚本正在运行。\r\n停止脚本并关闭窗口吗？"), TUi::tr("提示"),
                         TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            FCloseAfterRun = true;
            FRunGuard->requestStop();
        }
        return;
    }
    // FormClose runs only on a close that is accepted, so the workspace is saved once.
    FormClose();
    e->accept();
}

void TFormMain::Build_Script_Control() {
    // The run guard and the debugger share the bridge's scripter, so pauses, stops and reply
    // queuing act on the same engine.
    FRunGuard = std::make_unique<ScriptRunGuard>(FBridge->scripter());
    Debugger = new ScriptDebugger(FBridge->scripter(), ScriptPage->ScrMemo(), *FRunGuard, ScriptPage);
    ScriptPage->addSidePanel(Debugger);
    // The guard hands queued blocks to Reply_Block and its own errors to the coalescer.
    FRunGuard->setReplyHandler([this](const TBytes &B) { Reply_Block(B); },
                               [this](const QString &message) { FReplyReports->report(message); });
    // The debugger can bring the program tab forward when it pauses or needs attention.
    connect(Debugger, &ScriptDebugger::attentionNeeded, this, [this] { PageControl1->setCurrentWidget(TabSheet_Program); });
    connect(Debugger, &ScriptDebugger::debugRunRequested, this, Guarded(this, [this] { Action_DebugScriptExecute(); }));
    connect(FRunGuard.get(), &ScriptRunGuard::runFinished, this, [this] {
        if (FCloseAfterRun)
            close();
    });
}

void TFormMain::FormClose() {
    FWorkspace->save();
    try {
        Stop_Periodic_Senders();
        ComPort->close();
    } catch (const std::exception &error) {
        Show_Message(this, TUi::tr("端口无法关闭，可能已经不存在！\r\n") + Exception_Message(error),
                     TUi::tr("出错啦"), TMsgDlgType::mtError);
    }
}

bool TFormMain::event(QEvent *e) {
    // Byte blocks posted by ComPortRxChar are handled here and consumed; true keeps them from
    // default processing.
    if (e->type() == TComPortBytesEvent::type()) {
        try {
            // EAbort is dropped and other errors go through the coalescer, so a flood of failing
            // blocks gives one box at a time.
            WMComPortBytes(*static_cast<TComPortBytesEvent *>(e));
        } catch (const EAbort &) {
            // Reported already by whoever raised it.
        } catch (const std::exception &error) {
            // One box at a time however many blocks fail meanwhile.
            FReplyReports->report(Exception_Message(error));
        }
        return true;
    }
    return QWidget::event(e);
}

// Gets the bytes a posted event carries and offers them to the run guard, which runs them through
// Reply_Block.
void TFormMain::WMComPortBytes(TComPortBytesEvent &Message) {
    // The event owns the block and frees it on every path once this returns.
    if (!CheckBox_ShowCommandForm->isChecked())
        return;
    // While a run is in progress or paused the block waits its turn.
    FRunGuard->offerReply(Message.block().Bytes);
}

void TFormMain::Reply_Block(const TBytes &B) {
    // Blocks still queued when the box was unticked are released without a run.
    if (!CheckBox_ShowCommandForm->isChecked())
        return;
    try {
        // Counted before the run, so a block whose script throws is counted as well.
        ++FRepliesHandled;
        // The debug-reply switch is one-shot: it clears itself and pauses the next run.
        if (Debugger->actionDebugReply()->isChecked()) {
            Debugger->actionDebugReply()->setChecked(false);
            Debugger->pauseAtNextRun();
        }
        // COM_Receive's result becomes the reply and is echoed as hex lines.
        const TBytes R = Do_Script(B);
        // The reply is not counted as sent.
        Write_Comport(R, TSendEcho::seHexLines);
    } catch (const EAbort &) {
        // Reported already by whoever raised it.
    } catch (const std::exception &error) {
        // One box at a time however many blocks fail meanwhile.
        FReplyReports->report(Exception_Message(error));
    }
}

// --- the script host bridge ---

void TFormMain::Register_ScriptObjects() { FBridge->Register_ScriptObjects(); }

TBytes TFormMain::Do_Script(const TBytes &B) {
    // Breakpoints are applied before every run, so edits in the editor take effect on the next
    // run.
    Debugger->applyBreakpoints();
    // The whole current script text is passed on each run.
    return FBridge->Run_Routine(u"COM_Receive", ScriptPage->scriptText(), B);
}

TBytes TFormMain::Do_Script_Timer(const TBytes &B) {
    Debugger->applyBreakpoints();
    return FBridge->Run_Routine(u"Timer_Function", ScriptPage->scriptText(), B);
}

bool TFormMain::Script_Is_Empty() const {
    const UString text = ScriptPage->scriptText();
    // A script with no visible text counts as empty.
    return !Has_Visible_Text(QStringView(text.data(), static_cast<qsizetype>(text.size())));
}

void TFormMain::Show_No_Script_Code() {
    Show_Message(this, Ui_Translate(QString::fromUtf8(kNoScriptCodeSource)), TUi::tr("太着急啦"), TMsgDlgType::mtError);
}

void TFormMain::Append_Timer_Result(const TBytes &R) {
    // Stamped hh:mm:ss zzz, e.g. "14:03:07 125", followed by the result in hex at 16 bytes per
    // line.
    Append_RichEditData(TUi::tr("调试Timer_Function函数出口字节流 R: ") +
                            QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) + QStringLiteral("\r\n") +
                            QString::fromStdU16String(ToHex_BYTE(R, 16, u" ")),
                        clWhite);
}

void TFormMain::Stop_Script_Timer() {
    Timer_Script->stop();
    CheckBox_Timer_Script->setChecked(false);
}

void TFormMain::Action_DebugScriptExecute() {
    // A debug run never starts while another run is in progress.
    if (FRunGuard->running())
        return;
    // The debug-run flag is set for this scope and cleared on every exit, early returns and
    // exceptions included.
    struct DebugRun {
        ScriptDebugger *d;
        explicit DebugRun(ScriptDebugger *debugger) : d(debugger) { d->setDebugRun(true); }
        ~DebugRun() { d->setDebugRun(false); }
    } debugRun(Debugger);
    // The function chosen in the page decides: COM_Receive takes the composer's hex as input, and
    // any other choice runs Timer_Function with no input.
    if (ScriptPage->selectedFunctionName() == QStringLiteral("COM_Receive")) {
        const UString text = Text_To_Send();
        TBytes bytes;
        UString error;
        // The composer text must be valid hex before anything runs.
        if (!Check_HEXText(text, bytes, error)) {
            Show_Message(this, Ui_Translate(QString::fromStdU16String(error)), TUi::tr("着急啦"), TMsgDlgType::mtError);
            return;
        }
        if (Script_Is_Empty()) {
            Show_No_Script_Code();
            return;
        }
        // Line breaks are removed before the text is echoed and converted to bytes.
        const UString flat = Remove_CRLF(text);
        Append_RichEditData(TUi::tr("调试函数入口字节流 B: \r\n").toStdU16String() + flat, clLime);
        const TBytes R = Do_Script(strToHEXByte(flat));
        Append_RichEditData(TUi::tr("调试函数出口字节流 R: \r\n").toStdU16String() + ToHex_BYTE(R, 16, u" "), clWhite);
    } else {
        if (Script_Is_Empty()) {
            Show_No_Script_Code();
            return;
        }
        const TBytes R = Do_Script_Timer({});
        Append_RichEditData(TUi::tr("调试Timer_Function函数出口字节流 R: \r\n").toStdU16String() + ToHex_BYTE(R, 16, u" "), clWhite);
    }
    // Only reached after a successful run; early returns and exceptions leave the current tab.
    PageControl1->setCurrentWidget(TabSheet_Result);
}

void TFormMain::CheckBox_Timer_ScriptClick() {
    const bool ticked = CheckBox_Timer_Script->isChecked();
    // Whatever path this takes, the spin edit is free exactly while the box is unticked and
    // the timer runs exactly while it is ticked.
    struct Finally {
        TFormMain &w;
        // The destructor reconciles spin, timer and box on every exit; the timer starts only if it
        // is not running already.
        ~Finally() {
            const bool on = w.CheckBox_Timer_Script->isChecked();
            w.SpinEdit_Timer_Script->setEnabled(!on);
            if (!on)
                w.Timer_Script->stop();
            else if (!w.Timer_Script->isActive())
                w.Timer_Script->start();
        }
    } finally{*this};
    if (!ticked)
        return;
    if (Script_Is_Empty()) {
        Stop_Script_Timer();
        Show_No_Script_Code();
        return;
    }
    // Only one periodic source runs at a time; unticking runs the composer box's handler.
    CheckBox_Timer_APP->setChecked(false);
    // Ticking the script timer unticks and stops the composer's periodic sender.
    Timer_APP->stop();
    // The first run happens at once. The interval is set only if the box is still ticked after
    // that run, and the destructor then starts the timer.
    if (Script_Timer_Send())
        Timer_Script->setInterval(SpinEdit_Timer_Script->value());
}

void TFormMain::Timer_ScriptTimer() {
    // A tick during a run is handed to skipTick instead of starting a second run.
    if (FRunGuard->running()) {
        FRunGuard->skipTick();
        return;
    }
    if (Script_Is_Empty()) {
        Stop_Script_Timer();
        Show_No_Script_Code();
        return;
    }
    // As for the composer's ticks: nothing more is queued while the device lags behind.
    if (FWriter->unsentBytes() > 0)
        return;
    Script_Timer_Send();
}

bool TFormMain::Script_Timer_Send() {
    TBytes R;
    try {
        // A script error stops the timer and shows one box; nothing is written.
        R = Do_Script_Timer({});
    } catch (const std::exception &error) {
        Stop_Script_Timer();
        Show_Message(this, TUi::tr("执行Script错误: ") + Exception_Message(error), TUi::tr("太着急啦"),
                     TMsgDlgType::mtError);
        return false;
    }
    Append_Timer_Result(R);
    // A failed write stops the timer (and one whose first write fails does not start).
    Write_Comport(R, TSendEcho::seNone, {}, true);
    // Returns whether the timer should go on, since a failed write unticks the box on the failure
    // path.
    return CheckBox_Timer_Script->isChecked();
}

void TFormMain::Stop_Periodic_Senders() {
    // Unticking runs the boxes' own handlers, as a click would.
    Timer_APP->stop();
    // Clearing the composer box runs its handler, which also stops the timer and frees its spin
    // edit.
    CheckBox_Timer_APP->setChecked(false);
    Timer_Script->stop();
    CheckBox_Timer_Script->setChecked(false);
}

QComboBox *TFormMain::Setting_Combo(int index) const {
    // index must be 0 to 5, in the order of kComProperties.
    QComboBox *const combos[] = {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6};
    return combos[index];
}

QString TFormMain::comSettingsStorePath() const {
    // A userConfigDir option overrides the standard per-user config location.
    const QString configDir = FOptions.userConfigDir.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                  : FOptions.userConfigDir;
    // ComSettings_StorePath decides, from the program folder and the config dir, where the
    // settings file is written.
    return QString::fromStdString(
        ComSettings_StorePath(FPath.toStdString(), configDir.toStdString()).string());
}

void TFormMain::Load_ComSettings() {
    const QString configDir = FOptions.userConfigDir.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                  : FOptions.userConfigDir;
    const auto file = ComSettings_LoadPath(FPath.toStdString(), configDir.toStdString());
    // With no file to load, the port keeps its current settings.
    if (file.empty())
        return;
    TComPortSettings settings = ComPort->settings();
    // Settings are applied to the port only when the file loaded successfully.
    if (Load_ComSettings_File(file, settings))
        ComPort->setSettings(settings);
}

void TFormMain::Store_ComSettings() {
    Store_ComSettings_File(comSettingsStorePath().toStdString(), ComPort->settings());
}

void TFormMain::Refresh_ComCombos() {
    const TComPortSettings &settings = ComPort->settings();
    // The six combos map to kComProperties by index.
    for (int i = 0; i < 6; ++i) {
        QComboBox *combo = Setting_Combo(i);
        const TComProperty property = kComProperties[static_cast<size_t>(i)];
        // Signals stay blocked while each combo is filled and set, so no change handler runs.
        const QSignalBlocker quiet(combo);
        if (property == TComProperty::cpPort) {
            // The port list is reloaded on every refresh, while the fixed lists are filled only
            // once, when empty.
            Port_Combo()->Reload();
        } else if (combo->count() == 0) {
            for (const std::string &entry : Property_Entries(property))
                combo->addItem(QString::fromStdString(entry));
        }
        const QString value = QString::fromStdString(Property_Input_Text(settings, property));
        // What the combo writes back when nothing is selected.
        combo->setProperty("heldValue", value);
        // MatchFixedString finds the text exactly but ignoring case. When no entry matches, the
        // index is -1 and heldValue keeps the value for Apply_ComSettings.
        combo->setCurrentIndex(combo->findText(value, Qt::MatchFixedString));
        if (combo->isEditable())
            combo->setEditText(value);
    }
    Port_Combo()->Update_Hint();
}

TPortCombo *TFormMain::Port_Combo() const { return static_cast<TPortCombo *>(Combo1); }

void TFormMain::Apply_ComSettings() {
    TComPortSettings settings = ComPort->settings();
    for (int i = 0; i < 6; ++i) {
        const QComboBox *combo = Setting_Combo(i);
        // With no selection in a non-editable combo, the value last held is written back
        // unchanged.
        const QString text = combo->currentIndex() >= 0 || combo->isEditable() ? combo->currentText()
                                                                                : combo->property("heldValue").toString();
        Set_Property_Input(settings, kComProperties[static_cast<size_t>(i)], text.toStdString());
    }
    // After the flow-control choice: "Hardware" keeps CTS gating but RTS follows the box.
    settings.FlowControl.ControlDTR = CheckBox_DTR->isChecked() ? TDTRFlowControl::dtrEnable : TDTRFlowControl::dtrDisable;
    settings.FlowControl.FlowControl = CheckBox_RTS->isChecked() ? TRTSFlowControl::rtsEnable : TRTSFlowControl::rtsDisable;
    ComPort->setSettings(settings);
}

void TFormMain::SpeedButton_RefreshComportClick() {
    Refresh_ComCombos();
    Show_Message(this, TUi::tr("当前可用串口已经刷新成功！"), TUi::tr("提示"), TMsgDlgType::mtInformation);
}

void TFormMain::Action_ButtonOpenExecute() {
    QString portText;
    try {
        Stop_Periodic_Senders();
        // A port that went away and came back is chosen again without a refresh.
        Port_Combo()->Choose_If_Back(Combo1->property("heldValue").toString());
        // Any earlier periodic senders are stopped and the combos' choices applied before opening.
        Apply_ComSettings();
        portText = Combo1->currentText();
        // open may throw; storing the settings and resetting the counters happen only after it
        // succeeds.
        ComPort->open();
        Store_ComSettings();
        Update_Controls(true);
        FSendCount = 0;
        FRecvCount = 0;
        Label_SendCount->setText(QStringLiteral("0"));
        Label_RecvCount->setText(QStringLiteral("0"));
    } catch (const std::exception &error) {
        // After a failure the combos are refreshed so they show the ports present now.
        Refresh_ComCombos();
        Show_Message(this, portText + TUi::tr(" 端口无法打开或者已经不存在！\r\n") + Exception_Message(error),
                     TUi::tr("出错啦"), TMsgDlgType::mtError);
    }
}

void TFormMain::Action_ButtonCloseExecute() {
    QString portName;
    try {
        Stop_Periodic_Senders();
        portName = QString::fromStdString(ComPort->settings().Port);
        ComPort->close();
        // Closing also unticks the reply box, so no more blocks are posted for scripts.
        CheckBox_ShowCommandForm->setChecked(false);
        RichEdit->clearAll();
    } catch (const std::exception &error) {
        Show_Message(this, portName + TUi::tr(" 端口无法关闭，可能已经不存在！\r\n") + Exception_Message(error),
                     TUi::tr("出错啦"), TMsgDlgType::mtError);
    }
    // Combos and controls are refreshed even when the close threw.
    Refresh_ComCombos();
    Update_Controls(false);
}

void TFormMain::ComPortDeviceLost(const QString &message) {
    // One report for the loss, with the port already closed, so the failing reads stop
    // before the box opens. The monitor keeps what arrived before the loss.
    if (!ComPort->connected())
        return;
    // A loss on a port that is already closed is ignored, so one loss gives one report.
    const QString portName = QString::fromStdString(ComPort->settings().Port);
    Stop_Periodic_Senders();
    try {
        ComPort->close();
    } catch (const std::exception &) {
        // The device is gone already; there is nothing left to release.
    }
    CheckBox_ShowCommandForm->setChecked(false);
    Refresh_ComCombos();
    Update_Controls(false);
    ApplicationEvents1Exception(
        this, EComPort((portName + TUi::tr(" 端口已经断开，可能已经不存在！\r\n") + message).toStdU16String()));
}

void TFormMain::ComPortRxChar(int Count) {
    // Reads the count announced by rxChar, counts it and shows it in the monitor.
    const TBytes bytes = ComPort->read(Count);
    Add_RecvCount(bytes);
    // G_BCount, set from the display-columns spin, gives the hex line width.
    FMonitorTools->received(bytes, G_BCount);
    // The block is posted rather than run here, so the script runs after this handler returns.
    if (CheckBox_ShowCommandForm->isChecked())
        QCoreApplication::postEvent(this, new TComPortBytesEvent(TComPortBytes{bytes}));
}

void TFormMain::CheckBox_ShowCommandFormClick() {
    // Ticking shows the program tab, and unticking returns to the monitor.
    PageControl1->setCurrentWidget(CheckBox_ShowCommandForm->isChecked() ? TabSheet_Program : TabSheet_Result);
}

void TFormMain::Write_Comport(const TBytes &Bytes, TSendEcho echo, const UString &echoText, bool counted) {
    FSendPath->send(Bytes, echo, echoText, counted);
}

void TFormMain::Append_RichEditData(const QString &Str, const TColor &Textcolor) { RichEdit->appendLine(Str, Textcolor); }

void TFormMain::Append_RichEditData(const UString &Str, const TColor &Textcolor) {
    RichEdit->appendLine(QStringView(Str.data(), static_cast<qsizetype>(Str.size())), Textcolor);
}

void TFormMain::Add_RecvCount(const TBytes &Bytes) {
    // A 32-bit counter, so it wraps past 4294967295.
    FRecvCount += static_cast<std::uint32_t>(Bytes.size());
    Label_RecvCount->setText(QString::number(FRecvCount));
}

void TFormMain::Add_SendCount(const TBytes &Bytes) { Count_Sent(Bytes.size()); }

void TFormMain::Count_Sent(std::size_t bytes) {
    FSendCount += static_cast<std::uint32_t>(bytes);
    Label_SendCount->setText(QString::number(FSendCount));
}

void TFormMain::Update_Controls(bool Connected) {
    // The enabling state combines port, HEX box, cached memo text and monitor text.
    const TEnablingState state{Connected, CheckBox_Send->isChecked(), FSendHasText, RichEdit->hasVisibleText()};
    const auto rule = Control_Enabling(state);
    // The rule runs after every received block: look the controls up once.
    if (FGoverned.size() != rule.size()) {
        FGoverned.clear();
        // A name with no matching child stores null, and that entry is skipped because neither
        // cast matches.
        for (const TControlEnabled &c : rule)
            FGoverned.push_back(findChild<QObject *>(QString::fromStdString(c.name)));
    }
    for (size_t i = 0; i < rule.size(); ++i) {
        const TControlEnabled &c = rule[i];
        QObject *target = FGoverned[i];
        if (auto *action = qobject_cast<QAction *>(target))
            action->setEnabled(c.enabled);
        else if (auto *widget = qobject_cast<QWidget *>(target))
            widget->setEnabled(c.enabled);
    }
}

// --- the receive monitor ---

ScriptFileDialogs &TFormMain::File_Dialogs() {
    // Dialogs given in the options take precedence; otherwise the window creates its own, once.
    if (FOptions.fileDialogs)
        return *FOptions.fileDialogs;
    if (!FOwnDialogs)
        FOwnDialogs = std::make_unique<QtScriptFileDialogs>();
    return *FOwnDialogs;
}

bool TFormMain::eventFilter(QObject *watched, QEvent *e) {
    // Double-clicking either label of a pair resets that counter and the event is consumed.
    if (e->type() == QEvent::MouseButtonDblClick) {
        try {
            if (watched == Label13 || watched == Label_SendCount) {
                Label13DblClick();
                return true;
            }
            if (watched == Label14 || watched == Label_RecvCount) {
                Label_RecvCountDblClick();
                return true;
            }
        } catch (const std::exception &error) {
            ApplicationEvents1Exception(this, error);
            return true;
        }
    }
    // Everything else gets the default handling.
    return QWidget::eventFilter(watched, e);
}

// G_BCount is a 16-bit global, and the spin's maximum of 1000 fits in it.
void TFormMain::SpinEdit_DisplayColumsChange() {
    // Lines already shown keep their layout; only hex formatted from now on follows.
    G_BCount = static_cast<std::uint16_t>(SpinEdit_DisplayColums->value());
}

void TFormMain::Label13DblClick() {
    FSendCount = 0;
    Label_SendCount->setText(QStringLiteral("0"));
}

void TFormMain::Label_RecvCountDblClick() {
    FRecvCount = 0;
    Label_RecvCount->setText(QStringLiteral("0"));
}

void TFormMain::Button_RecvClearClick() { RichEdit->clearAll(); }

// The default name comes from the current date and time, and the dialog starts in the program
// folder.
void TFormMain::Button_SaveDataClick() {
    const QString fileName =
        File_Dialogs().saveFileName(this, TUi::tr("保存程序文件"), FPath,
                                    Saved_Data_Name(QDateTime::currentDateTime()),
                                    qtFileFilter(TUi::tr("文本文件(*.TXT)|*.TXT")));
    if (fileName.isEmpty())
        return;
    Save_Monitor_Text(*RichEdit, fileName);
    Show_Message(this, TUi::tr("信息已经成功保存在: ") + fileName, TUi::tr("提示"),
                 TMsgDlgType::mtInformation);
}

void TFormMain::PopupMenu_RichEditPopup() {
    // Decode actions are enabled only when the selection has visible text.
    const bool any = Has_Visible_Text(RichEdit->selectedText());
    for (QAction *action : {Action_Show_ANSI_Text, Action_Show_Unicode_Text, Action_Show_UTF8_Text})
        action->setEnabled(any);
}

void TFormMain::Show_Selection_As_Text(TTextCoding coding) {
    // Decoding failures raise and reach the application-wide report; no box is shown.
    const QString message = Show_As_Text_Message(RichEdit->selectedText(), coding);
    Show_Message(this, message, TUi::tr("提示"), TMsgDlgType::mtInformation);
}

void TFormMain::Action_Show_ANSI_TextExecute() { Show_Selection_As_Text(TTextCoding::tcANSI); }
void TFormMain::Action_Show_Unicode_TextExecute() { Show_Selection_As_Text(TTextCoding::tcUnicode); }
void TFormMain::Action_Show_UTF8_TextExecute() { Show_Selection_As_Text(TTextCoding::tcUTF8); }

// --- the send composer ---

UString TFormMain::Text_To_Send() const {
    const QTextCursor cursor = Memo_Send->textCursor();
    QString text;
    // A selection takes precedence over the whole memo.
    if (cursor.hasSelection()) {
        text = cursor.selectedText();
        // QTextCursor marks line breaks in a selection with U+2029, which become CRLF here.
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    } else {
        text = Memo_Send->toPlainText();
        // Whole text uses '\n', so "01 02\n03" becomes "01 02\r\n03".
        text.replace(u'\n', QStringLiteral("\r\n"));
    }
    return text.toStdU16String();
}

void TFormMain::Action_SendHEXExecute() {
    const UString text = Text_To_Send();
    TBytes bytes;
    UString error;
    // Invalid hex gives a box with the translated error, and nothing is sent.
    if (!Check_HEXText(text, bytes, error)) {
        Show_Message(this, Ui_Translate(QString::fromStdU16String(error)), TUi::tr("着急啦"), TMsgDlgType::mtError);
        return;
    }
    // The echo shows the hex text without line breaks, and the bytes are counted.
    Write_Comport(bytes, TSendEcho::seText, Remove_CRLF(text), true);
    PageControl1->setCurrentWidget(TabSheet_Result);
}

void TFormMain::Send_Text(TTextCoding coding) {
    const UString text = Text_To_Send();
    // Text with nothing visible gives a message specific to the coding.
    if (!Has_Visible_Text(QStringView(text.data(), static_cast<qsizetype>(text.size())))) {
        Show_Message(this, Ui_Translate(QString::fromStdU16String(Empty_Text_Message(coding))), TUi::tr("着急啦"),
                     TMsgDlgType::mtError);
        return;
    }
    // The auto-return box is passed to Text_Send, which builds the bytes and their hex echo.
    const TTextSend send = Text_Send(text, coding, CheckBox_AutoReturn->isChecked());
    Write_Comport(send.bytes, TSendEcho::seText, send.hex, true);
    PageControl1->setCurrentWidget(TabSheet_Result);
}

void TFormMain::Action_SendANSIExecute() { Send_Text(TTextCoding::tcANSI); }
void TFormMain::Action_SendUnicodeExecute() { Send_Text(TTextCoding::tcUnicode); }
void TFormMain::Action_SendUTF8Execute() { Send_Text(TTextCoding::tcUTF8); }

void TFormMain::Action_SendFileExecute() {
    // A cancelled dialog gives an empty name, and no send starts.
    const QString fileName = File_Dialogs().openFileName(this, TUi::tr("选择需要发送的文件"), QString(), QString());
    if (!fileName.isEmpty())
        TFileSend::Start(this, *FSendPath, fileName);
}

void TFormMain::CheckBox_SendClick() { Update_Controls(ComPort->connected()); }

void TFormMain::Button_SendClearClick() {
    Memo_Send->clear();
    Update_Controls(ComPort->connected());
}

// --- the periodic sender ---

void TFormMain::Set_Timer_APP_Colour(const QColor &colour) { Set_Caption_Colour(CheckBox_Timer_APP, colour); }

void TFormMain::CheckBox_Timer_APPClick() {
    const bool ticked = CheckBox_Timer_APP->isChecked();
    // Ticking first checks the composer text as hex.
    if (ticked) {
        const UString text = Text_To_Send();
        TBytes bytes;
        UString error;
        if (!Check_HEXText(text, bytes, error)) {
            CheckBox_Timer_APP->setChecked(false); // runs this handler for the unticked state
            Timer_APP->stop();
            Set_Timer_APP_Colour(clWhite);
            Show_Message(this, Ui_Translate(QString::fromStdU16String(error)), TUi::tr("出错啦"), TMsgDlgType::mtError);
            return;
        }
        // Only one periodic source runs at a time; unticking runs the script box's handler.
        Timer_Script->stop();
        CheckBox_Timer_Script->setChecked(false);
        // The first send goes out at once and is not counted. A sender whose first write
        // fails does not start: the failure's report unticks the box (this handler ran).
        Write_Comport(bytes, TSendEcho::seText, text, false);
        // A failed first write has already unticked the box, so the timer is not started.
        if (!CheckBox_Timer_APP->isChecked())
            return;
    }
    // Red caption while the periodic send runs, white otherwise.
    Set_Timer_APP_Colour(ticked ? clRed : clWhite);
    Label_Timer_APP->setEnabled(ticked);
    // The interval is read from the spin at each toggle; the spin is locked while sending.
    Timer_APP->setInterval(SpinEdit_APP->value());
    if (ticked)
        Timer_APP->start();
    else
        Timer_APP->stop();
    SpinEdit_APP->setEnabled(!ticked);
}

void TFormMain::Timer_APPTimer() {
    // A tick during a script run is handed to skipTick, and nothing is sent.
    if (FRunGuard->running()) {
        FRunGuard->skipTick();
        return;
    }
    const UString text = Text_To_Send();
    TBytes bytes;
    UString error;
    // The text is checked again on each tick, since the memo can change while sending.
    if (!Check_HEXText(text, bytes, error)) {
        CheckBox_Timer_APP->setChecked(false);
        Timer_APP->stop();
        Set_Timer_APP_Colour(Qt::black);
        Show_Message(this, Ui_Translate(QString::fromStdU16String(error)), TUi::tr("出错啦"), TMsgDlgType::mtError);
        return;
    }
    // While the device has not taken the last send, a tick adds nothing to the queue, as
    // ticks would run together behind a write that waits.
    if (FWriter->unsentBytes() > 0)
        return;
    // Each periodic send after the first is echoed and counted.
    Write_Comport(bytes, TSendEcho::seText, text, true);
}

} // namespace tarn
