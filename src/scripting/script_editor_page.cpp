/*
 * The script page: a strip with the template combo above the editor, and below it a tool strip
 * with the load, save and debug buttons, the function-name combo and the timer check box with its
 * interval. Each button mirrors a QAction through bindButton. Load, save and template choice run
 * inside runGuarded, so any std::exception they throw ends as an error report instead of leaving
 * the Qt handler. Debug only emits debugScriptRequested. File dialogs come from the
 * ScriptFileDialogs passed in, or from a Qt one the page creates and owns.
 */
#include "scripting/script_editor_page.h"
#include "i18n/ui_text.h"

#include "codec/exception.h"
#include "monitor/message_seam.h"
#include "scripting/script_editor.h"
#include "scripting/script_folder.h"
#include "scripting/script_file_dialogs.h"
#include "scripting/templates.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <exception>

namespace tarn {

namespace {

// Fixed pixel heights: the two strips keep their size and the editor between them takes all the
// extra height.
constexpr int kTemplateStripHeight = 30;
constexpr int kToolStripHeight = 41;
// Captions of the three command buttons are green (clGreen), grey while disabled.
const QString kGreenCaption =
    QStringLiteral("QPushButton { color: rgb(0, 128, 0); } QPushButton:disabled { color: rgb(120, 120, 124); }");

// QFile::encodeName gives the bytes the file system expects for the name, which the std::string
// file functions then use.
std::string localPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// A push button that mirrors an action's caption, hint and enabled state and triggers it.
void bindButton(QPushButton *button, QAction *action) {
    // The tooltip is cleared when it only repeats the caption, so hovering adds nothing already
    // visible.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    sync();
    // The button is the context of the connection, so it ends when the button is destroyed; until
    // then every caption or enabled-state change of the action shows on the button.
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
}

void showErrorReport(QWidget *parent, const std::exception &error) {
    // The program's own Exception carries its message as UTF-16; any other exception falls back to
    // what(), read as UTF-8.
    const auto *own = dynamic_cast<const Exception *>(&error);
    const QString message = own ? QString::fromStdU16String(own->message()) : QString::fromUtf8(error.what());
    Show_Message(parent, message, TUi::tr("出错啦"), TMsgDlgType::mtError);
}

} // namespace

// Filters are written as "caption|pattern" pairs; they are translated and turned into Qt's filter
// form by qtFileFilter only when a dialog opens.
const QString ScriptEditorPage::kOpenFilter = QStringLiteral(QT_TRANSLATE_NOOP("TUi", "Scriper 文件(*.SRT)|*.SRT|文本文件(*.TXT)| *.TXT"));
const QString ScriptEditorPage::kSaveFilter = QStringLiteral(QT_TRANSLATE_NOOP("TUi", "Scriper 文件(*.SRT)|*.SRT| 文本文件(*.TXT)|*.TXT"));

// The order is significant: the index picked in ComboBox_Temp_ is the case in
// Action_SelectScriptExecute, 0 receive, 1 continuous receive, 2 demo plot.
const QStringList &ScriptEditorPage::templateCaptions() {
    // The window shows them translated; these are the texts as written.
    static const QStringList captions{QStringLiteral(QT_TRANSLATE_NOOP("TUi", "1. 接收串口数据处理函数")),
                                      QStringLiteral(QT_TRANSLATE_NOOP("TUi", "2. 接收串口数据处理函数-连续")),
                                      QStringLiteral(QT_TRANSLATE_NOOP("TUi", "3. 演示设备数据曲线"))};
    return captions;
}

// These are the routine names offered in ComboBox_FunctionS_; selectedFunctionName returns
// whichever is current.
const QStringList &ScriptEditorPage::functionNames() {
    static const QStringList names{QStringLiteral("COM_Receive"), QStringLiteral("Timer_Function")};
    return names;
}

// With no fileDialogs given, ownDialogs_ holds a Qt one and dialogs_ points at it; otherwise
// ownDialogs_ stays empty and the caller keeps ownership. The program folder ends in '/'.
ScriptEditorPage::ScriptEditorPage(ScriptFileDialogs *fileDialogs, QWidget *parent)
    : QWidget(parent),
      ownDialogs_(fileDialogs ? nullptr : new QtScriptFileDialogs),
      dialogs_(fileDialogs ? fileDialogs : ownDialogs_.get()),
      errorReport_(showErrorReport),
      programFolder_(QCoreApplication::applicationDirPath() + u'/') {
    setObjectName(QStringLiteral("ScriptEditorPage"));
    // Actions must exist before the layout: makeButton binds each button to an action pointer,
    // which would still be null otherwise.
    buildActions();
    buildLayout();
    // replaceText also records the template's line-break style as the one saving will use.
    ScrMemo_->replaceText(Template_Receive());
    // The initial text is where undo stops.
    ScrMemo_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void ScriptEditorPage::buildActions() {
    // Every action is parented to the page and tagged with the same category property, so all four
    // group together wherever the category is read.
    auto make = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("category", TUi::tr("程序编辑区"));
        return action;
    };
    Action_LoadScript_ = make("Action_LoadScript", TUi::tr("装载程序"));
    Action_SaveScript_ = make("Action_SaveScript", TUi::tr("保存程序"));
    Action_SelectScript_ = make("Action_SelectScript", TUi::tr("常用模板选择"));
    Action_DebugScript_ = make("Action_DebugScript", TUi::tr("调试运行"));

    // Template choice and file commands go through runGuarded; a throw inside a lambda would
    // otherwise reach Qt's event loop.
    connect(Action_LoadScript_, &QAction::triggered, this,
            [this] { runGuarded(&ScriptEditorPage::Action_LoadScriptExecute); });
    connect(Action_SaveScript_, &QAction::triggered, this,
            [this] { runGuarded(&ScriptEditorPage::Action_SaveScriptExecute); });
    connect(Action_SelectScript_, &QAction::triggered, this,
            [this] { runGuarded(&ScriptEditorPage::Action_SelectScriptExecute); });
    // Debugging is only requested here: whoever listens to the signal starts the run.
    connect(Action_DebugScript_, &QAction::triggered, this, &ScriptEditorPage::debugScriptRequested);
}

// Takes the editor's place in the page's QVBoxLayout with a horizontal splitter holding the editor
// and the panel. Stretch 3:1 means that, for example, 400 extra pixels go about 300 to the editor
// and 100 to the panel. It relies on layout() being the QVBoxLayout built in buildLayout.
void ScriptEditorPage::addSidePanel(QWidget *panel) {
    auto *page = static_cast<QVBoxLayout *>(layout());
    const int at = page->indexOf(ScrMemo_);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("ScriptSplitter"));
    page->insertWidget(at, split, 1);
    split->addWidget(ScrMemo_);
    split->addWidget(panel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
}

void ScriptEditorPage::buildLayout() {
    auto *templateStrip = new QWidget(this);
    templateStrip->setFixedHeight(kTemplateStripHeight);
    auto *top = new QHBoxLayout(templateStrip);
    top->setContentsMargins(6, 2, 6, 2);
    Label16_ = new QLabel(TUi::tr("常用模板："), templateStrip);
    Label16_->setObjectName(QStringLiteral("Label16"));
    ComboBox_Temp_ = new QComboBox(templateStrip);
    ComboBox_Temp_->setObjectName(QStringLiteral("ComboBox_Temp"));
    ComboBox_Temp_->addItems(templateCaptions());
    ComboBox_Temp_->setCurrentIndex(0);
    ComboBox_Temp_->setMinimumWidth(260);
    top->addWidget(Label16_);
    top->addWidget(ComboBox_Temp_);
    top->addStretch(1);

    ScrMemo_ = new ScriptEditor(this);

    Panel_ProgramTool_ = new QWidget(this);
    Panel_ProgramTool_->setObjectName(QStringLiteral("Panel_ProgramTool"));
    Panel_ProgramTool_->setFixedHeight(kToolStripHeight);
    auto *bottom = new QHBoxLayout(Panel_ProgramTool_);
    bottom->setContentsMargins(6, 4, 6, 4);
    auto makeButton = [this](const char *name, QAction *action) {
        auto *button = new QPushButton(Panel_ProgramTool_);
        button->setObjectName(QString::fromLatin1(name));
        button->setStyleSheet(kGreenCaption);
        bindButton(button, action);
        return button;
    };
    Button3_ = makeButton("Button3", Action_LoadScript_);
    Button4_ = makeButton("Button4", Action_SaveScript_);
    Button5_ = makeButton("Button5", Action_DebugScript_);
    Label18_ = new QLabel(TUi::tr("函数名称："), Panel_ProgramTool_);
    Label18_->setObjectName(QStringLiteral("Label18"));
    ComboBox_FunctionS_ = new QComboBox(Panel_ProgramTool_);
    ComboBox_FunctionS_->setObjectName(QStringLiteral("ComboBox_FunctionS"));
    ComboBox_FunctionS_->addItems(functionNames());
    ComboBox_FunctionS_->setCurrentIndex(0);
    CheckBox_Timer_Script_ = new QCheckBox(TUi::tr("定时发送"), Panel_ProgramTool_);
    CheckBox_Timer_Script_->setObjectName(QStringLiteral("CheckBox_Timer_Script"));
    CheckBox_Timer_Script_->setToolTip(TUi::tr("可编程定时控制器"));
    SpinEdit_Timer_Script_ = new QSpinBox(Panel_ProgramTool_);
    SpinEdit_Timer_Script_->setObjectName(QStringLiteral("SpinEdit_Timer_Script"));
    // The interval runs from 1 ms to 1000000 ms, starting at 1000 ms.
    SpinEdit_Timer_Script_->setRange(1, 1000000);
    SpinEdit_Timer_Script_->setValue(1000);
    Label_Timer_Script_ = new QLabel(QStringLiteral("ms"), Panel_ProgramTool_);
    Label_Timer_Script_->setObjectName(QStringLiteral("Label_Timer_Script"));

    for (QWidget *w : {static_cast<QWidget *>(Button3_), static_cast<QWidget *>(Button4_),
                       static_cast<QWidget *>(Button5_)})
        bottom->addWidget(w);
    bottom->addSpacing(16);
    bottom->addWidget(Label18_);
    bottom->addWidget(ComboBox_FunctionS_);
    bottom->addStretch(1);
    bottom->addWidget(CheckBox_Timer_Script_);
    bottom->addWidget(SpinEdit_Timer_Script_);
    bottom->addWidget(Label_Timer_Script_);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(templateStrip);
    page->addWidget(ScrMemo_, 1);
    page->addWidget(Panel_ProgramTool_);

    // Both combos run the template choice when the user changes their selection, not
    // when the item already selected is picked again: that would throw away the edits.
    // Qt reports a user's pick as currentIndexChanged (only if it differs) then activated.
    connect(ComboBox_Temp_, &QComboBox::currentIndexChanged, this, [this] { templateChanged_ = true; });
    connect(ComboBox_FunctionS_, &QComboBox::currentIndexChanged, this, [this] { functionChanged_ = true; });
    connect(ComboBox_Temp_, &QComboBox::activated, this, [this] { comboActivated(&templateChanged_); });
    connect(ComboBox_FunctionS_, &QComboBox::activated, this, [this] { comboActivated(&functionChanged_); });
    connect(CheckBox_Timer_Script_, &QCheckBox::toggled, this, &ScriptEditorPage::scriptTimerClicked);
}

// Trace: the user picks item 2 while 0 is selected, so currentIndexChanged sets the flag, then
// activated arrives here, clears it and applies the template. Picking 2 again sends only
// activated, with the flag false, so the edits stay.
void ScriptEditorPage::comboActivated(bool *changed) {
    if (!*changed)
        return;
    *changed = false;
    runGuarded(&ScriptEditorPage::Action_SelectScriptExecute);
}

ScriptEditorPage::~ScriptEditorPage() = default;

// An empty report restores the default message box, so errorReport_ is never left without a
// target.
void ScriptEditorPage::setErrorReport(ErrorReport report) {
    errorReport_ = report ? std::move(report) : ErrorReport(showErrorReport);
}

// Only std::exception is caught; the report gets the page as the parent for its dialog.
void ScriptEditorPage::runGuarded(void (ScriptEditorPage::*command)()) {
    try {
        (this->*command)();
    } catch (const std::exception &e) {
        errorReport_(this, e);
    }
}

void ScriptEditorPage::setProgramFolder(const QString &folder) { programFolder_ = folder; }

UString ScriptEditorPage::scriptText() const { return ScrMemo_->scriptText(); }

std::vector<UString> ScriptEditorPage::scriptLines() const { return ScrMemo_->scriptLines(); }

void ScriptEditorPage::replaceScriptText(const UString &text) { ScrMemo_->replaceText(text); }

QString ScriptEditorPage::selectedFunctionName() const { return ComboBox_FunctionS_->currentText(); }

// An index outside 0..2, such as -1 for an empty combo, leaves the text as it is.
void ScriptEditorPage::Action_SelectScriptExecute() {
    switch (ComboBox_Temp_->currentIndex()) {
    case 0:
        ScrMemo_->replaceText(Template_Receive());
        break;
    case 1:
        ScrMemo_->replaceText(Template_ReceiveContinuous());
        break;
    case 2:
        ScrMemo_->replaceText(Template_DemoPlot());
        break;
    default:
        break;
    }
}

// An empty name means the dialog was cancelled. A failed load throws, and runGuarded reports it
// with the text left untouched.
void ScriptEditorPage::Action_LoadScriptExecute() {
    const QString folder = QFile::decodeName(scriptDialogFolder(localPath(programFolder_)).c_str());
    const QString fileName =
        dialogs_->openFileName(this, TUi::tr("打开程序文件"), folder, qtFileFilter(Ui_Translate(kOpenFilter)));
    if (fileName.isEmpty())
        return;
    ScrMemo_->loadFromFile(localPath(fileName));
}

// The success message comes only after saveToFile returns; if it throws, runGuarded reports the
// error instead and the message is skipped.
void ScriptEditorPage::Action_SaveScriptExecute() {
    const QString folder = QFile::decodeName(scriptDialogFolder(localPath(programFolder_)).c_str());
    const QString fileName = dialogs_->saveFileName(this, TUi::tr("保存程序文件"), folder,
                                                    QString::fromLatin1(kProposedScriptName),
                                                    qtFileFilter(Ui_Translate(kSaveFilter)));
    if (fileName.isEmpty())
        return;
    ScrMemo_->saveToFile(localPath(fileName));
    Show_Message(this, TUi::tr("模拟器文件已经成功保存: ") + fileName, TUi::tr("恭喜"),
                 TMsgDlgType::mtInformation);
}

} // namespace tarn
