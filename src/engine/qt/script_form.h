#pragma once
// Script forms on Qt Widgets. A form script ({$FORM TMyForm, myform.ui}) carries a Qt Designer
// .ui description; TMyForm.Create(Owner) makes a TScriptForm, reads the description into it
// with QUiLoader (the form itself is the description's root widget) and gives it a run script
// in which its routines run. Child widgets are reachable from the script by object name, and
// a <connection> whose slot the form does not have becomes a binding of the signal to the
// script routine of that name (when the scripter's LoadFormEvents is on).
//
// Form notions without a Qt counterpart map to the nearest one:
//   form            QDialog (it has a modal loop: ShowModal is exec, Close ends it)
//   owner           parent widget (the form stays a window of its own)
//   event property  signal "OnClicked" for clicked(), bound through the event broker
//   Left, Top       properties of the form's position; Position poScreenCenter centres it
//   read state      the step after QUiLoader has built the widgets
//   WindowState, Align, AutoSize, FormStyle, KeyPreview, BorderStyle, ActiveControl and the
//   MDI-child visibility check have none: saved lines naming them are ignored.
// Widgets of the classes the loader knows (QLabel, QPushButton, QLineEdit, ...) are made as
// host objects; a widget of another class is built but scripts cannot reach it.
#include "engine/host/script_object.h"
#include "engine/qt/meta_classes.h"

#include <QDialog>
#include <QStringList>

class QKeyEvent;

namespace tarn {

class TatClass;
class TatCustomScripter;

class TScriptForm : public QDialog, public TObject, public IScriptBasedForm {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
public:
    enum TPosition { poDesigned, poScreenCenter };
    Q_ENUM(TPosition)

    static TClass StaticClass() noexcept;
    TClass ClassType() const noexcept override;

    // A template form (used while designing) is invisible after reading; forms for scripts
    // are made with templateForm false.
    explicit TScriptForm(QWidget *owner = nullptr, bool templateForm = true);
    ~TScriptForm() override;

    // The script side of the constructor for scripts: run script, then the description.
    virtual void CreateFromScript(TatVirtualMachine &machine);

    // IScriptBasedForm
    void SetOnReadState(std::function<void()> callback) override { FOnReadState = std::move(callback); }
    std::vector<UString> &GetSaveProps() override { return FSaveProps; }
    std::vector<UString> &GetSaveEvents() override { return FSaveEvents; }
    TObject *GetFormComponent() override { return this; }
    TatScript *GetRunScript() const override { return FRunScript; }
    void SetRunScript(TatScript *script) override { FRunScript = script; }

    // The class the form reports: that of its script (set while the form is made).
    void SetScriptClass(TClass cls);
    TatScript *DesignScript() const { return FDesignScript; }
    void SetDesignScript(TatScript *script) { FDesignScript = script; }
    bool TemplateForm() const { return FTemplateForm; }
    // The description has been read: the read-state callback, then a template form hides.
    void ReadState();

    // F7 / F8 / F9 drive the debugger while the form is modal and its scripter is paused.
    bool IsShortCut(QKeyEvent *event);

    Q_INVOKABLE int ShowModal() { return exec(); }

    int Left() const { return x(); }
    void SetLeft(int v) { move(v, y()); }
    int Top() const { return y(); }
    void SetTop(int v) { move(x(), v); }
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition v);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreateNew();

    TatScript *FRunScript = nullptr; // owned: an item of the scripter's scripts
    TatScript *FDesignScript = nullptr;
    std::vector<UString> FSaveProps;
    std::vector<UString> FSaveEvents;
    std::function<void()> FOnReadState;
    bool FTemplateForm = false;
    TPosition FPosition = poDesigned;
    TClass FScriptClass = nullptr;
};

// Reads a .ui description into a script form.
class TScriptFormLoader {
public:
    explicit TScriptFormLoader(IScriptBasedForm *form);
    // Builds the form's widgets from the description. With loadEvents, connections to slots
    // the form lacks become SaveEvents lines ("sender.OnSignal=slot"); without, they are
    // dropped. A description QUiLoader cannot read raises its error text.
    void LoadFormResource(const UString &formRes, bool loadEvents);
    const UString &LastSearchedMethod() const { return FLastSearchedMethod; }

private:
    // Binds the saved events to the run script and applies the saved properties (Position and
    // BorderStyle wait until the end of reading).
    void ReadState();

    IScriptBasedForm *FForm;
    UString FLastSearchedMethod;
};

// Applies one saved property by the kind of the form's Qt property of that name (case
// ignored); unknown names and kinds are ignored.
void ApplySavedProperty(QObject *form, const UString &name, const UString &value);

// The desktop form factory: forms of the scripter's ScriptFormClass (a TScriptForm).
class TVCLScriptFormFactory : public TScriptFormFactory {
public:
    TObject *CreateScriptForm(TObject *owner, TatVirtualMachine &machine) override;
    void PrepareFormClass(TatCustomScripter &scripter, TatScript &script, const UString &className,
                          const UString &formResource) override;
    TClass DefaultScriptFormClass() const override { return TScriptForm::StaticClass(); }
    bool ImplementsScriptBasedForm(TClass cls) const override;
    // Hidden now (a modal loop ends), deleted by the event loop once the run has unwound.
    bool ReleaseBusyForm(TObject *form) override;
};

// Installs the desktop factory (once); scripters made afterwards make script forms. Run
// scripts freed during their own run are destroyed on the event loop's next turn.
void InstallScriptForms();
// Script-form classes a script may name: the constructor of each (TScriptForm is known).
using TScriptFormConstructor = TScriptForm *(*)(QWidget *owner);
void RegisterScriptFormClass(TClass cls, TScriptFormConstructor constructor);

// Host forms made in Qt: the form's class under the name, with a read-only object property
// for every named child that is a host object; AddForm / AddDataModule also add the object
// under its object name (which must not be empty).
TatClass *DefineFormClass(TatCustomScripter &scripter, QObject *form, const UString &formClassName);
void AddForm(TatCustomScripter &scripter, QObject *form, const UString &formClassName);
void AddDataModule(TatCustomScripter &scripter, QObject *dataModule, const UString &dataModuleClassName);

} // namespace tarn
