// The application-wide report: a handler's failure while a script waits paused in the
// debugger fails the paused instruction instead of being shown.
#include "app/application.h"
#include "engine/host/scripter.h"
#include "engine/qt/desktop_machine.h"
#include "engine/runtime/breakpoints.h"
#include "monitor/message_seam.h"
#include "scripting/libs/program_libraries.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

class NoDialogs : public TMachineDialogs {
public:
    void showMessage(const UString &) override {}
    bool inputQuery(const UString &, const UString &, UString &) override { return false; }
    int messageBox(const UString &, int, const UString &) override { return 1; }
};

TEST(ApplicationReport, HandlerFailureDuringAPauseFailsThePausedRun) {
    RegisterScriptingLibraries();
    NoDialogs dialogs;
    const auto previous = TatCustomScripter::DefaultMachineClass();
    TatCustomScripter::SetDefaultMachineClass(TScripterMachine::Factory(&dialogs));
    {
        TRecordingMessageSeam boxes;
        TatPascalScripter scripter;
        scripter.SetSourceText(u"var s;\r\nbegin\r\n  s := 1;\r\n  Result := s;\r\nend.");
        scripter.CurrentScript()->Breaks().ToggleBreak(3);
        scripter.OnBreakpointStop = [&](TatCustomScripter &) {
            QTimer::singleShot(0, Guarded(nullptr, [] { throw EatRuntimeError(u"handler failed"); }));
            // Should the failure be shown instead, the run must not wait for ever.
            QTimer::singleShot(1000, [&] { scripter.SetPaused(false); });
        };
        try {
            scripter.Execute();
            ADD_FAILURE() << "the paused run went on";
        } catch (const EatScripterRuntime &e) {
            EXPECT_NE(toUtf8(e.message()).find("handler failed"), std::string::npos) << e.what();
            EXPECT_EQ(e.Row(), 3);
        }
        EXPECT_TRUE(boxes.records.empty());

        // Without a pause the report shows the failure as before.
        QTimer::singleShot(0, Guarded(nullptr, [] { throw EatRuntimeError(u"shown"); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text, QStringLiteral("shown"));
        EXPECT_EQ(boxes.records[0].caption, QStringLiteral("出错啦"));
    }
    TatCustomScripter::SetDefaultMachineClass(previous);
}

} // namespace
} // namespace tarn
