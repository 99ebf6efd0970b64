#pragma once
// The page "程序编辑区": template strip, the editor `ScrMemo` and the tool strip
// `Panel_ProgramTool`. The page owns loading, saving and template choice; the debug run and
// the script timer belong to the script bridge, which the window connects through the
// actions, widgets and signals exposed here.
#include "codec/ustring.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tarn {

class ScriptEditor;
class ScriptFileDialogs;

class ScriptEditorPage : public QWidget {
    Q_OBJECT
public:
    // Item texts of `ComboBox_Temp`, in order; item i selects template i + 1.
    static const QStringList &templateCaptions();
    // Item texts of `ComboBox_FunctionS`.
    static const QStringList &functionNames();

    // Filters of the script dialogs in their "caption|pattern" form, exactly as shown.
    static const QString kOpenFilter;
    static const QString kSaveFilter;

    // How a failed page command is reported. The window installs its application-wide
    // report; by default the message is shown with the caption "出错啦" through the
    // message seam, as that report does.
    using ErrorReport = std::function<void(QWidget *parent, const std::exception &error)>;

    // `fileDialogs` (nullptr: the real QFileDialog) must outlive the page.
    explicit ScriptEditorPage(ScriptFileDialogs *fileDialogs = nullptr, QWidget *parent = nullptr);
    ~ScriptEditorPage() override;

    void setErrorReport(ErrorReport report);

    // The program's folder; the "Script" folder below it is where the dialogs start.
    // Defaults to the folder of the running program.
    void setProgramFolder(const QString &folder);
    QString programFolder() const { return programFolder_; }

    // The script as the bridge reads it.
    UString scriptText() const;
    std::vector<UString> scriptLines() const;
    void replaceScriptText(const UString &text);
    // Puts a panel (the debugger) beside the editor, the two parted by a splitter.
    void addSidePanel(QWidget *panel);
    // The routine the debug run calls: the selection of `ComboBox_FunctionS`.
    QString selectedFunctionName() const;

    // Commands. These throw tarn::Exception on failure; the actions and combos catch that
    // and hand it to the error report.
    void Action_SelectScriptExecute();
    void Action_LoadScriptExecute();
    void Action_SaveScriptExecute();

    ScriptEditor *ScrMemo() const { return ScrMemo_; }
    QComboBox *ComboBox_Temp() const { return ComboBox_Temp_; }
    QComboBox *ComboBox_FunctionS() const { return ComboBox_FunctionS_; }
    QCheckBox *CheckBox_Timer_Script() const { return CheckBox_Timer_Script_; }
    QSpinBox *SpinEdit_Timer_Script() const { return SpinEdit_Timer_Script_; }
    QLabel *Label_Timer_Script() const { return Label_Timer_Script_; }
    QAction *Action_LoadScript() const { return Action_LoadScript_; }
    QAction *Action_SaveScript() const { return Action_SaveScript_; }
    QAction *Action_SelectScript() const { return Action_SelectScript_; }
    QAction *Action_DebugScript() const { return Action_DebugScript_; }

signals:
    // `Action_DebugScript` was triggered.
    void debugScriptRequested();
    // `CheckBox_Timer_Script` changed, by the user or from code (both run the click handler).
    void scriptTimerClicked(bool checked);

private:
    void buildActions();
    void buildLayout();
    void runGuarded(void (ScriptEditorPage::*command)());
    void comboActivated(bool *changed);

    std::unique_ptr<ScriptFileDialogs> ownDialogs_;
    ScriptFileDialogs *dialogs_;
    ErrorReport errorReport_;
    QString programFolder_;

    QAction *Action_LoadScript_ = nullptr;
    QAction *Action_SaveScript_ = nullptr;
    QAction *Action_SelectScript_ = nullptr;
    QAction *Action_DebugScript_ = nullptr;

    QLabel *Label16_ = nullptr;
    QComboBox *ComboBox_Temp_ = nullptr;
    ScriptEditor *ScrMemo_ = nullptr;
    QWidget *Panel_ProgramTool_ = nullptr;
    QPushButton *Button3_ = nullptr;
    QPushButton *Button4_ = nullptr;
    QPushButton *Button5_ = nullptr;
    QLabel *Label18_ = nullptr;
    QComboBox *ComboBox_FunctionS_ = nullptr;
    QCheckBox *CheckBox_Timer_Script_ = nullptr;
    QSpinBox *SpinEdit_Timer_Script_ = nullptr;
    QLabel *Label_Timer_Script_ = nullptr;

    // The combo's selection changed since its last activation.
    bool templateChanged_ = false;
    bool functionChanged_ = false;
};

} // namespace tarn
