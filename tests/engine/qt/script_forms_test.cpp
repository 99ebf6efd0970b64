// Script forms: a .ui description read into a TScriptForm, its widgets reached by name from
// the script, a button's clicked signal bound to a script routine (and left unbound without
// LoadFormEvents), a form freed by its own click handler, a modal form closed by the script,
// F7, F8 and F9 driving a pause inside a modal form,
// saved properties with Position last, and the errors of forms and host forms.
#include "engine/host/script_object.h"
#include "engine/host/scripter.h"
#include "engine/qt/desktop_machine.h"
#include "engine/qt/script_form.h"
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "scripting/libs/program_libraries.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarn {
namespace {

// Tests a Pascal scripter's form scripts. SetUp writes a Qt Designer description to a temporary
// file. Each test compiles a unit whose {$FORM} directive names that file, or takes the
// description from a design resource, creates the form from a main script, then clicks buttons or
// sends keys and checks what the script routines did to the form. The modal tests depend on QTimer
// callbacks firing inside ShowModal's own event loop, and a guard timer closes any modal widget
// left open so a stuck run still ends.
const char *const kFormUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>MyForm</class>
 <widget class="QWidget" name="MyForm">
  <property name="windowTitle"><string>Script form</string></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="Label1"><property name="text"><string>before</string></property></widget></item>
   <item><widget class="QPushButton" name="Button1"><property name="text"><string>Go</string></property></widget></item>
   <item><widget class="QPushButton" name="CloseButton"><property name="text"><string>Close</string></property></widget></item>
   <item><widget class="QPushButton" name="FreeButton"><property name="text"><string>Free</string></property></widget></item>
  </layout>
 </widget>
 <connections>
  <connection><sender>Button1</sender><signal>clicked()</signal><receiver>MyForm</receiver><slot>Button1Click()</slot></connection>
  <connection><sender>CloseButton</sender><signal>clicked()</signal><receiver>MyForm</receiver><slot>CloseButtonClick()</slot></connection>
  <connection><sender>FreeButton</sender><signal>clicked()</signal><receiver>MyForm</receiver><slot>FreeButtonClick()</slot></connection>
 </connections>
</ui>
)";

// Converts to UTF-8 so EXPECT_EQ compares and prints plain std::string text.
std::string text(const UString &s) { return toUtf8(s); }

// The run's result carries the object as an integer, and the pointer is rebuilt from its 64-bit
// value; a zero result gives nullptr, which the callers' dynamic_cast and ASSERT_NE turn into a
// test failure.
TObject *objectOf(const Variant &v) { return reinterpret_cast<TObject *>(std::intptr_t(v.toInt64())); }

class ScriptFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScriptingLibraries();
        InstallScriptForms();
        // The directory name carries the process id, so test processes running side by side do not
        // share the .ui file.
        dir = std::filesystem::temp_directory_path() / ("tarn_forms_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        uiFile = dir / "myform.ui";
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before any compile reads it.
        std::ofstream(uiFile) << kFormUi;
        s = std::make_unique<TatPascalScripter>();
        // Events are loaded by default; WithoutLoadFormEventsTheSignalsStayUnbound turns this off
        // before it creates its form.
        s->SetLoadFormEvents(true);
    }
    void TearDown() override
    {
        // The scripter goes first, while the directory it compiled from still exists.
        s.reset();
        std::filesystem::remove_all(dir);
    }

    // designResource: the host supplies the description and the directive's file is not read.
    TatScript &addFormScript(const UString &designResource = {})
    {
        TatScript &f = s->Scripts().Add();
        f.SetUnitName(u"MyFormUnit");
        f.SetDesignFormResource(designResource);
        // With a design resource, the directive names a file that does not exist, so a passing
        // test shows the resource was used instead.
        const std::string file = designResource.empty() ? uiFile.string() : "no_such_file.ui";
        f.SetSourceText(fromUtf8("{$FORM TMyForm, " + file + "}\r\n") +
                        u"var Clicks: Integer;\r\n"
                        u"function Bump(N: Integer): Integer; begin\r\n"
                        u"  Result := N + 1;\r\n"
                        u"end;\r\n"
                        u"procedure Button1Click(Checked: Boolean);\r\n"
                        u"begin\r\n"
                        u"  // The main block of a form script does not run: globals start as Null.\r\n"
                        u"  if VarIsNull(Clicks) then Clicks := 0;\r\n"
                        u"  Clicks := Bump(Clicks); Label1.Text := 'clicked ' + IntToStr(Clicks);\r\n"
                        u"end;\r\n"
                        u"procedure CloseButtonClick(Checked: Boolean); begin Close; end;\r\n"
                        u"procedure FreeButtonClick(Checked: Boolean);\r\n"
                        u"begin Self.Free; Clicks := 99; Label1.Text := 'after free'; end;\r\n"
                        u"function Caption: string; begin Result := Self.WindowTitle; end;\r\n"
                        u"begin end.");
        return f;
    }
    TScriptForm *createForm()
    {
        addFormScript();
        // Result := F hands the new form back as the run's result, which createForm turns into a
        // pointer.
        s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\nbegin F := TMyForm.Create(nil); Result := F; end.");
        auto *form = dynamic_cast<TScriptForm *>(objectOf(s->Execute()));
        // The fixture owns each created form; repeated calls add another form script and another
        // form, as TwoFormsHaveTheirOwnState needs.
        forms.emplace_back(form);
        return form;
    }

    std::filesystem::path dir, uiFile;
    std::unique_ptr<TatPascalScripter> s;
    std::vector<std::unique_ptr<TScriptForm>> forms;
};

TEST_F(ScriptFormsTest, ButtonSignalRunsTheScriptRoutineThatChangesTheLabel)
{
    TScriptForm *form = createForm();
    ASSERT_NE(form, nullptr);
    // Create builds the form without showing it.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Script form");
    auto *label = form->findChild<QLabel *>("Label1");
    auto *button = form->findChild<QPushButton *>("Button1");
    ASSERT_TRUE(label && button);
    EXPECT_EQ(label->text(), "before");
    // Each of the three connections in kFormUi gives one saved event, written as
    // Sender.OnSignal=Slot.
    ASSERT_EQ(form->GetSaveEvents().size(), 3u);
    EXPECT_EQ(text(form->GetSaveEvents()[0]), "Button1.OnClicked=Button1Click");

    // click() emits clicked synchronously, so the handler has run before the next line: Clicks
    // goes from Null to 0 to 1, giving 'clicked 1', and the second click gives 2.
    button->click();
    EXPECT_EQ(label->text(), "clicked 1");
    button->click();
    EXPECT_EQ(label->text(), "clicked 2");

    // The run script answers for this form: its routines see the form as Self.
    TatScript *run = form->GetRunScript();
    ASSERT_NE(run, nullptr);
    // The run script is built from the unit script (OriginalScript) and behaves as a form script.
    EXPECT_EQ(run->ScriptInfo().Behavior(), sbForm);
    EXPECT_NE(run->OriginalScript(), nullptr);
    // Caption runs in the run script's own machine and reads Self.WindowTitle, which the
    // description set to 'Script form'.
    EXPECT_EQ(text(run->VirtualMachine()->ExecuteSubroutine(u"Caption").toUString()), "Script form");
}

// A click handler that frees its own form: the handler runs to its end on a live form, then
// the form and its run script are destroyed once the run is over.
TEST_F(ScriptFormsTest, ClickHandlerFreesItsOwnForm)
{
    addFormScript();
    const int scriptsBefore = s->Scripts().Count();
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\nbegin F := TMyForm.Create(nil); Result := F; end.");
    // A QPointer becomes null when its QObject is destroyed, so the test can observe the
    // destruction without keeping a dangling pointer.
    QPointer<TScriptForm> form(dynamic_cast<TScriptForm *>(objectOf(s->Execute())));
    ASSERT_FALSE(form.isNull());
    QPointer<QLabel> label = form->findChild<QLabel *>("Label1");
    // Creating the form added exactly one run script.
    ASSERT_EQ(s->Scripts().Count(), scriptsBefore + 1);
    form->findChild<QPushButton *>("FreeButton")->click();
    // The label is a child of the form, so if the form is already gone the label went with it and
    // its text cannot be checked.
    if (!label.isNull()) {
        EXPECT_EQ(label->text(), "after free");
    }
    // Deferred deletions are delivered only when DeferredDelete is asked for explicitly; the
    // second call delivers any other posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(form.isNull()) << "the form was not destroyed";
    EXPECT_EQ(s->Scripts().Count(), scriptsBefore) << "the run script was not destroyed";
}

// Freed from outside a run, the form goes at once.
TEST_F(ScriptFormsTest, FreeOutsideARunIsImmediate)
{
    addFormScript();
    const int scriptsBefore = s->Scripts().Count();
    // Here Free is called from the main block, not from one of the form's own handlers.
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\nbegin F := TMyForm.Create(nil); F.Free; end.");
    s->Execute();
    EXPECT_EQ(s->Scripts().Count(), scriptsBefore);
    // Any TScriptForm still among the top-level widgets must be a template form; the instance that
    // was freed must not be found.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TScriptForm *>(w)) {
            EXPECT_TRUE(f->TemplateForm()) << "a form was left";
        }
}

TEST_F(ScriptFormsTest, DesignResourceReplacesTheFormFile)
{
    addFormScript(fromUtf8(kFormUi));
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\nbegin F := TMyForm.Create(nil); Result := F; end.");
    std::unique_ptr<TScriptForm> form(dynamic_cast<TScriptForm *>(objectOf(s->Execute())));
    ASSERT_NE(form, nullptr);
    form->findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(form->findChild<QLabel *>("Label1")->text(), "clicked 1");
}

TEST_F(ScriptFormsTest, MissingFormFileIsACompileError)
{
    TatScript &f = s->Scripts().Add();
    // No unit name is set, and the relative file does not exist next to the test.
    f.SetSourceText(u"{$FORM TLost, lost_form.ui}\r\nbegin end.");
    try {
        f.Compile();
        FAIL() << "no error";
    } catch (const EatCompileError &e) {
        // rfind(..., 0) == 0 is a starts-with test, because the message may carry more text after
        // this phrase.
        EXPECT_EQ(toUtf8(e.message()).rfind("Form file 'lost_form.ui' not found", 0), 0u) << toUtf8(e.message());
    }
}

TEST_F(ScriptFormsTest, TwoFormsHaveTheirOwnState)
{
    // Each form has its own run script and so its own Clicks: two clicks on a give 'clicked 2',
    // one click on b gives 'clicked 1'.
    TScriptForm *a = createForm();
    TScriptForm *b = createForm();
    a->findChild<QPushButton *>("Button1")->click();
    a->findChild<QPushButton *>("Button1")->click();
    b->findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(a->findChild<QLabel *>("Label1")->text(), "clicked 2");
    EXPECT_EQ(b->findChild<QLabel *>("Label1")->text(), "clicked 1");
}

TEST_F(ScriptFormsTest, WithoutLoadFormEventsTheSignalsStayUnbound)
{
    // This must be set before createForm, since the form reads it while its description is loaded.
    s->SetLoadFormEvents(false);
    TScriptForm *form = createForm();
    EXPECT_TRUE(form->GetSaveEvents().empty());
    form->findChild<QPushButton *>("Button1")->click();
    // With no saved events, clicked has no receiver and the label keeps its designed text.
    EXPECT_EQ(form->findChild<QLabel *>("Label1")->text(), "before");
}

TEST_F(ScriptFormsTest, ModalFormClosedByTheScript)
{
    addFormScript();
    // ShowModal blocks in its own event loop, and Result reads the label only after the form has
    // closed.
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\n"
                     u"begin F := TMyForm.Create(nil); F.ShowModal; Result := F.Label1.Text; F.Free; end.");
    bool sawModal = false;
    // This callback fires inside ShowModal's loop, where the script form is the active modal
    // widget.
    QTimer::singleShot(50, [&] {
        auto *form = dynamic_cast<TScriptForm *>(QApplication::activeModalWidget());
        sawModal = form && form->isModal() && form->isVisible();
        if (!form)
            return;
        form->findChild<QPushButton *>("Button1")->click();
        // CloseButtonClick calls Close in the script, which ends ShowModal so that Execute can
        // return.
        form->findChild<QPushButton *>("CloseButton")->click(); // the script closes it
    });
    // A form left open would hang the run: make sure the test ends anyway.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(5000);
    EXPECT_EQ(text(s->Execute().toUString()), "clicked 1");
    EXPECT_TRUE(sawModal);
    // A guard that is still active never fired, so the form was closed by the script and not by
    // the guard.
    EXPECT_TRUE(guard.isActive()) << "the script did not close the form";
}

TEST_F(ScriptFormsTest, F9InAModalFormEndsThePause)
{
    addFormScript();
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\n"
                     u"begin F := TMyForm.Create(nil); F.ShowModal; F.Free; end.");
    // Each flag starts at the opposite of its expected value, so a callback that never runs fails
    // the checks.
    bool pausedBefore = false, pausedAfter = true, handledOutsidePause = true;
    QTimer::singleShot(50, [&] {
        auto *form = dynamic_cast<TScriptForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        // Outside a pause, F9 is not treated as a shortcut.
        handledOutsidePause = form->IsShortCut(&f9);
        s->SetPaused(true);
        pausedBefore = s->Paused();
        // sendEvent delivers F9 synchronously, so the pause is read again straight after the key
        // has been handled.
        QApplication::sendEvent(form, &f9);
        pausedAfter = s->Paused();
        s->SetPaused(false);
        // Closing the form ends ShowModal and lets Execute return.
        form->close();
    });
    s->Execute();
    EXPECT_FALSE(handledOutsidePause);
    EXPECT_TRUE(pausedBefore);
    EXPECT_FALSE(pausedAfter);
}

// A click handler of a modal form stopped at a breakpoint on line 9: F8 steps to line 10, F7
// there traces into Bump (line 4, the label not yet changed), F9 lets the handler finish.
TEST_F(ScriptFormsTest, F7AndF8InAModalFormStepThePausedHandler)
{
    // The desktop machine: its pause processes the events that carry the keys.
    struct DesktopMachine {
        // The class in use when the guard is built is kept, and the destructor restores it so
        // later tests get the default machine again.
        TatCustomScripter::MachineClass previous = TatCustomScripter::DefaultMachineClass();
        DesktopMachine() { TatCustomScripter::SetDefaultMachineClass(TScripterMachine::Factory()); }
        ~DesktopMachine() { TatCustomScripter::SetDefaultMachineClass(previous); }
    } desktop;
    // The fixture's scripter was built before the machine class changed, so a new one is made here
    // and LoadFormEvents is set on it again.
    s = std::make_unique<TatPascalScripter>();
    s->SetLoadFormEvents(true);
    addFormScript();
    s->SetSourceText(u"uses MyFormUnit;\r\nvar F: TMyForm;\r\n"
                     u"begin F := TMyForm.Create(nil); F.ShowModal; Result := F.Label1.Text; F.Free; end.");
    std::vector<int> lines; // where the handler was paused before each key
    QString labelAtF7Pause; // read where F7 stopped
    int step = 0;
    TScriptForm *form = nullptr;
    auto press = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form, &e);
    };
    QTimer poll;
    // The poll fires every 5 ms but acts only while a form run is paused; a pause at the same line
    // as the last one means the key has not yet taken effect.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form || !s->Running() || !s->Paused())
            return;
        const int line = s->DebugExecutionLine();
        if (!lines.empty() && line == lines.back())
            return; // the step has not reached the next line yet
        lines.push_back(line);
        switch (step++) {
        case 0:
            press(Qt::Key_F8);
            break;
        case 1:
            press(Qt::Key_F7);
            break;
        default:
            labelAtF7Pause = form->findChild<QLabel *>("Label1")->text();
            press(Qt::Key_F9);
            poll.stop();
        }
    });
    poll.start(5);
    // Clicked from a posted call, not from a timer: timers do not fire inside a timer's
    // handler, and the poll must fire while the handler waits.
    QTimer::singleShot(50, [&] {
        // The queued call runs as a posted event in ShowModal's loop, so the click below starts
        // outside any timer handler.
        QMetaObject::invokeMethod(qApp, [&] {
            form = dynamic_cast<TScriptForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            // The breakpoint is set on the form's run script, the copy that executes this form's
            // handlers.
            form->GetRunScript()->Breaks().ToggleBreak(9); // "if VarIsNull(Clicks) ..." in Button1Click
            // The click returns only after the handler finishes, and the machine's pause processes
            // events meanwhile, which lets the poll send the keys.
            form->findChild<QPushButton *>("Button1")->click(); // stops at the breakpoint
            form->findChild<QPushButton *>("CloseButton")->click();
        }, Qt::QueuedConnection);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // The guard also clears the pause, so a handler stuck at the breakpoint can finish before the
    // form is closed.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        s->SetPaused(false);
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(5000);
    // Execute returns only after the handler has resumed and CloseButton has closed the form;
    // 'clicked 1' shows that the stepped handler ran to its end.
    EXPECT_EQ(text(s->Execute().toUString()), "clicked 1");
    EXPECT_TRUE(guard.isActive()) << "the keys did not drive the pause";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines, (std::vector<int>{9, 10, 4}));
    EXPECT_EQ(labelAtF7Pause, "before");
    EXPECT_FALSE(s->Paused());
}

TEST_F(ScriptFormsTest, SavedPropertiesApplyWithPositionLast)
{
    TScriptForm form(nullptr, false);
    // The form is given a size so that centring has something to place.
    form.resize(200, 100);
    // Position comes first in the list but is applied last; Unknown=1 names no property, and
    // loading still succeeds.
    form.GetSaveProps() = {u"Position=poScreenCenter", u"Left=5", u"Top=7", u"WindowTitle=Saved", u"Unknown=1"};
    TScriptFormLoader loader(&form);
    loader.LoadFormResource(fromUtf8(kFormUi), false);
    EXPECT_EQ(form.windowTitle(), "Saved");
    EXPECT_FALSE(form.isVisible()); // "Visible=False" from the form's creation
    // Centred after Left and Top were set, so they do not win.
    EXPECT_EQ(form.Position(), TScriptForm::poScreenCenter);
    EXPECT_FALSE(form.Left() == 5 && form.Top() == 7);
}

TEST_F(ScriptFormsTest, UnreadableDescriptionRaisesTheReadersError)
{
    TScriptForm form;
    TScriptFormLoader loader(&form);
    // Both a truncated document and a QMainWindow root are rejected with an Exception.
    EXPECT_THROW(loader.LoadFormResource(u"<ui><widget class=\"QWidget\" name=\"X\">", false), Exception);
    EXPECT_THROW(loader.LoadFormResource(u"<ui version=\"4.0\"><widget class=\"QMainWindow\" name=\"X\"/></ui>", false),
                 Exception);
}

// Returns the message of an Exception, or 'no error'; exceptions of other types pass through.
std::string failure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return toUtf8(e.message());
    }
    return "no error";
}

TEST_F(ScriptFormsTest, ErrorTexts)
{
    QWidget unnamed;
    // Its object name is empty, which the AddForm and AddDataModule cases need.
    TScriptForm unnamedForm;
    TComponent unnamedComponent;
    // TNoForm is a script class for TScriptForm with no form script behind it, which the last
    // check relies on.
    s->DefineClass(ScriptClassRef(u"TNoForm", TScriptForm::StaticClass()), u"TNoForm");
    const struct {
        const char *name;
        std::function<void()> action;
        std::string expected;
    } cases[] = {
        {"AddForm without a name", [&] { AddForm(*s, &unnamedForm, u"TF"); },
         "Definition ERROR\r\nCannot add form without a name"},
        {"AddDataModule without a name", [&] { AddDataModule(*s, &unnamedForm, u"TD"); },
         "Definition ERROR\r\nCannot add data module without a name"},
        {"host AddForm without a name", [&] { s->AddForm(&unnamedComponent, u"TF"); },
         "Definition ERROR\r\nCannot add form without a name"},
        {"host AddDataModule without a name", [&] { s->AddDataModule(&unnamedComponent, u"TD"); },
         "Definition ERROR\r\nCannot add data module without a name"},
        {"ScriptFormClass without IScriptBasedForm", [&] { s->SetScriptFormClass(TComponent::StaticClass()); },
         "Definition ERROR\r\nInvalid value for property ScriptFormClass. Class TComponent does not implement "
         "interface IScriptBasedForm"},
    };
    for (const auto &c : cases) {
        // Labels any failure with the case it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.action), c.expected);
    }
    // A form class with no script behind it.
    s->SetSourceText(u"begin TNoForm.Create(nil); end.");
    // find, not equality, because the message may carry more context around this text.
    EXPECT_NE(failure([&] { s->Execute(); }).find("Cannot create script form: BaseScript not assigned."),
              std::string::npos);
}

TEST_F(ScriptFormsTest, DefineFormClassGivesTheNamedChildren)
{
    TScriptForm host;
    host.setObjectName("HostForm");
    TScriptFormLoader loader(&host);
    loader.LoadFormResource(fromUtf8(kFormUi), false);
    // The root widget of the description is named MyForm, so the host's name is set again after
    // loading, and AddForm and the script use HostForm.
    host.setObjectName("HostForm");
    AddForm(*s, &host, u"THostForm");
    // The script reaches Label1 as a member of HostForm, one of the named children that were
    // defined for its class.
    s->SetSourceText(u"begin HostForm.Label1.Text := 'from script'; end.");
    s->Execute();
    EXPECT_EQ(host.findChild<QLabel *>("Label1")->text(), "from script");
}

} // namespace
} // namespace tarn
