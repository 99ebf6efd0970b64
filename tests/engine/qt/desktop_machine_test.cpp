// The desktop machine: script dialogs reach the dialogs it was given, and a paused run waits
// while the event loop runs, until the pause ends or a captured failure ends it.
#include "engine/host/scripter.h"
#include "engine/qt/desktop_machine.h"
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

} // namespace
} // namespace tarn
