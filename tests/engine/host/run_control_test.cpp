// Stopping a run from outside it: from another thread, by a time limit, from the host's
// poll, while paused, and before it starts. A stopped run ends as a runtime error that the
// script cannot catch, and the next run is not affected.
#include "engine/host/scripter.h"
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tarn::test {
namespace {

using ::testing::HasSubstr;

// An endless loop whose body catches every error and runs a finally block.
const char16_t *const kEndless = u"var i;\r\n"
                                 u"begin\r\n"
                                 u"  i := 0;\r\n"
                                 u"  while true do\r\n"
                                 u"    try\r\n"
                                 u"      try i := i + 1; finally i := i + 1; end;\r\n"
                                 u"    except\r\n"
                                 u"      i := 0;\r\n"
                                 u"    end;\r\n"
                                 u"end.";

// Each test gets a fresh scripter `s`, so a stop request or time limit set in one test cannot
// reach another.
class RunControl : public ::testing::Test {
protected:
    // Every test reaches stop requests, time limits and polling through this one object of `s`.
    TatRunControl &control() { return *s.RunControl(); }

    // The message of the runtime error that ended the run; empty when it ended normally.
    std::string runEndless()
    {
        // kEndless never ends by itself, and its except block would swallow any ordinary error, so
        // a returned message shows the stop went past the script's own handlers.
        s.SetSourceText(kEndless);
        try {
            s.Execute();
        } catch (const EatScripterRuntime &e) {
            return e.what();
        }
        // Reached only if Execute returns, which kEndless does not do unless something else ends
        // it; the empty string then fails the callers' HasSubstr checks.
        return {};
    }
    // Checks that a stop leaves nothing behind: a plain run gives 1 + 2 = 3, and afterwards the
    // control reports neither a running script nor a pending stop request.
    void expectNextRunNormal()
    {
        s.SetSourceText(u"begin Result := 1 + 2; end.");
        EXPECT_EQ(s.Execute().toInt64(), 3);
        EXPECT_FALSE(control().Running());
        EXPECT_FALSE(control().StopRequested());
    }

    TatPascalScripter s;
};

TEST_F(RunControl, StopFromAnotherThreadEndsTheRunAndTheNextRunsNormally)
{
    // The thread waits until the run has begun, so the request arrives during the run and not
    // before it; the extra 20 ms lets the loop go round its try blocks many times first.
    std::thread stopper([this] {
        while (!control().Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        control().RequestStop();
    });
    const std::string message = runEndless();
    // Joined before the checks so the thread has finished its RequestStop call.
    stopper.join();
    // The message starts with the runtime-error header and the reason, then a position line.
    EXPECT_THAT(message, HasSubstr("RUNTIME ERROR\r\nScript stopped by user request\r\nPosition: "));
    EXPECT_FALSE(s.Running());
    expectNextRunNormal();
}

TEST_F(RunControl, TimeLimitStopsALongRunOnly)
{
    // With a 50 ms limit, the 1000-pass loop below finishes and returns 1000, while kEndless runs
    // past the limit; the same limit stays set for both runs.
    control().SetTimeLimit(50);
    s.SetSourceText(u"var i; begin for i := 1 to 1000 do Result := i; end.");
    EXPECT_EQ(s.Execute().toInt64(), 1000);
    EXPECT_THAT(runEndless(), HasSubstr("Script stopped: time limit of 50 ms exceeded"));
    expectNextRunNormal();
}

// A loop whose body is one integer statement goes round inside one handler: the stop check
// must still come round on every pass.
TEST_F(RunControl, TimeLimitStopsLoopsOfOneStatement)
{
    control().SetTimeLimit(50);
    // Neither loop ends in time: the for loop runs to 4000000000000, and the while loop keeps
    // going as long as j stays non-negative.
    for (const char16_t *source :
         {u"function F; var i, s; begin s := 0; for i := 1 to 4000000000000 do s := s + i mod 7; end;\r\n"
          u"begin F; end.",
          u"function F; var j; begin j := 0; while j >= 0 do j := j + 1; end;\r\nbegin F; end."}) {
        s.SetSourceText(source);
        std::string message;
        try {
            s.Execute();
        } catch (const EatScripterRuntime &e) {
            message = e.what();
        }
        EXPECT_THAT(message, HasSubstr("Script stopped: time limit of 50 ms exceeded"));
        expectNextRunNormal();
    }
}

TEST_F(RunControl, TimeLimitStopsARunDeepInsideCalls)
{
    control().SetTimeLimit(50);
    // Each pass recurses 100 calls deep, so the limit must be able to stop the run inside nested
    // calls and unwind all of them.
    s.SetSourceText(u"function Down(N); begin if N > 0 then Result := Down(N - 1) + 1 else Result := 0; end;\r\n"
                    u"var i; begin while true do i := Down(100); end.");
    try {
        s.Execute();
        // Reached only if Execute returns instead of throwing.
        ADD_FAILURE() << "the run ended by itself";
    } catch (const EatScripterRuntime &e) {
        EXPECT_THAT(e.what(), HasSubstr("Script stopped: time limit of 50 ms exceeded"));
    }
    // After unwinding from inside the recursion, the scripter no longer reports a running script.
    EXPECT_FALSE(s.Running());
    expectNextRunNormal();
}

TEST_F(RunControl, PollsRunOnTheRunningThreadAndMayStopTheRun)
{
    int polls = 0;
    bool sameThread = true;
    const auto runner = std::this_thread::get_id();
    // The callback records whether every poll ran on this thread and requests a stop on the third
    // poll; polls ending at exactly 3 shows the stop took effect before another poll ran.
    control().SetPolling(10, 5, [&] {
        sameThread = sameThread && std::this_thread::get_id() == runner;
        if (++polls == 3)
            control().RequestStop();
    });
    EXPECT_THAT(runEndless(), HasSubstr("Script stopped by user request"));
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(sameThread);
    expectNextRunNormal();
}

TEST_F(RunControl, StopWhilePausedEndsTheWait)
{
    s.SetSourceText(kEndless);
    s.CurrentScript()->Breaks().ToggleBreak(6);
    int hooks = 0;
    s.OnDebugHook = [&](TatCustomScripter &) {
        ++hooks;
        control().RequestStop();
    };
    EXPECT_THAT(runEndless(), HasSubstr("Script stopped by user request"));
    // One hook call shows that the stop ended the pause and the run did not come back to the
    // breakpoint.
    EXPECT_EQ(hooks, 1);
    EXPECT_FALSE(s.Paused());
}

TEST_F(RunControl, RequestWhileIdleEndsTheNextRunUnlessCleared)
{
    // A request made while nothing runs stays pending and ends the next run; the request and clear
    // that follow show that ClearStopRequest cancels such a request.
    control().RequestStop();
    EXPECT_THAT(runEndless(), HasSubstr("Script stopped by user request"));
    control().RequestStop();
    control().ClearStopRequest();
    expectNextRunNormal();
}

TEST(RunControlMessages, NameTheReason)
{
    EXPECT_EQ(toUtf8(TatRunControl::StopMessage(stUser, 200)), "Script stopped by user request");
    EXPECT_EQ(toUtf8(TatRunControl::StopMessage(stTimeLimit, 200)), "Script stopped: time limit of 200 ms exceeded");
    // With a limit of 0 the message leaves out the number.
    EXPECT_EQ(toUtf8(TatRunControl::StopMessage(stTimeLimit, 0)), "Script stopped: time limit exceeded");
}

} // namespace
} // namespace tarn::test
