// The desktop machine: script dialogs reach the dialogs it was given, and a paused run waits
// while the event loop runs, until the pause ends or a captured failure ends it.
#include "engine/host/scripter.h"
#include "engine/qt/desktop_machine.h"
#include "engine/runtime/breakpoints.h"
#include "scripting/libs/program_libraries.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

class RecordingDialogs : public TMachineDialogs {
public:
    void showMessage(const UString &message) override { shown.push_back(message); }
    bool inputQuery(const UString &caption, const UString &prompt, UString &value) override {
        asked.push_back(caption + u"|" + prompt + u"|" + value);
        value = u"typed";
        return true;
    }
    int messageBox(const UString &, int, const UString &) override { return 6; }
    std::vector<UString> shown, asked;
};

class DesktopMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterScriptingLibraries();
        previous = TatCustomScripter::DefaultMachineClass();
        TatCustomScripter::SetDefaultMachineClass(TScripterMachine::Factory(&dialogs));
        scripter = std::make_unique<TatPascalScripter>();
        // A host routine that pauses the run that calls it.
        scripter->DefineMethod(u"PauseHere", 0, tkNone, nullptr,
                               TMachineProc{[](void *, TatVirtualMachine &m) { m.SetPaused(true); }, nullptr});
    }
    void TearDown() override {
        scripter.reset();
        TatCustomScripter::SetDefaultMachineClass(previous);
    }
    RecordingDialogs dialogs;
    TatCustomScripter::MachineClass previous;
    std::unique_ptr<TatPascalScripter> scripter;
};

TEST_F(DesktopMachineTest, ScriptDialogsGoToTheMachinesDialogs) {
    scripter->SetSourceText(u"var s: string;\r\n"
                            u"begin\r\n"
                            u"  ShowMessage('hello');\r\n"
                            u"  s := 'old';\r\n"
                            u"  if InputQuery('cap', 'prompt', s) then ShowMessage(s);\r\n"
                            u"end.\r\n");
    scripter->Execute();
    EXPECT_EQ(dialogs.shown, (std::vector<UString>{u"hello", u"typed"}));
    EXPECT_EQ(dialogs.asked, (std::vector<UString>{u"cap|prompt|old"}));
}

TEST_F(DesktopMachineTest, APausedRunGoesOnWhenAnEventEndsThePause) {
    scripter->SetSourceText(u"function F; begin PauseHere; Result := 42; end;");
    bool waited = false;
    QTimer::singleShot(10, [&] {
        waited = TScripterMachine::Waiting();
        scripter->SetPaused(false);
    });
    EXPECT_EQ(scripter->ExecuteSubroutine(u"F").toInteger(), 42);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(TScripterMachine::Waiting());
}

TEST_F(DesktopMachineTest, AFailureCapturedDuringThePauseFailsThePausedRun) {
    scripter->SetSourceText(u"function F; begin PauseHere; Result := 42; end;");
    QTimer::singleShot(10, [&] {
        EXPECT_TRUE(TScripterMachine::CapturePausedException(std::make_exception_ptr(Exception(u"from a handler"))));
    });
    try {
        scripter->ExecuteSubroutine(u"F");
        ADD_FAILURE() << "the run went on";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("from a handler"), std::string::npos) << e.what();
    }
    // Outside a pause nothing is captured: the host reports as usual.
    EXPECT_FALSE(TScripterMachine::CapturePausedException(std::make_exception_ptr(Exception(u"later"))));
}

// The host drives the debugger from user-interface events while the run waits: a line
// break stops it, an event steps to the next line, another reads a watch and resumes.
TEST_F(DesktopMachineTest, EventsStepAndInspectAPausedRun) {
    scripter->SetSourceText(u"var s;\r\n"
                            u"begin\r\n"
                            u"  s := 6;\r\n"
                            u"  s := s * 7;\r\n"
                            u"  Result := s;\r\n"
                            u"end.");
    scripter->CurrentScript()->Breaks().ToggleBreak(3);
    std::vector<int> lines;
    int singleHooks = 0;
    Variant watched;
    scripter->OnSingleDebugHook = [&](TatCustomScripter &) { ++singleHooks; };
    scripter->OnBreakpointStop = [&](TatCustomScripter &) {
        QTimer::singleShot(0, [&] {
            lines.push_back(scripter->DebugExecutionLine());
            scripter->DebugStepOverLine();
        });
    };
    scripter->OnRunningChanged = [&](TatVirtualMachine &m) {
        if (!m.Running())
            return;
        // Polls until the step has paused the run on the next line.
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (!TScripterMachine::Waiting() || lines.size() != 1 || scripter->DebugExecutionLine() != 4)
                return;
            lines.push_back(scripter->DebugExecutionLine());
            TatScripterWatch &w = scripter->Watches().Add();
            w.SetExpression(u"s + 1");
            w.Evaluate();
            watched = w.LastResult();
            scripter->CurrentMachine().SetPaused(false);
            poll->deleteLater();
        });
        poll->start(5);
    };
    EXPECT_EQ(scripter->Execute().toInteger(), 42);
    EXPECT_EQ(lines, (std::vector<int>{3, 4}));
    EXPECT_EQ(watched.toInteger(), 7);
    EXPECT_GE(singleHooks, 2); // when each pause began
}

} // namespace
} // namespace tarn
