// The debugger driven the way a host drives it: the console machine waits in the scripter's
// debug hook, and each call of the hook plays the next step of a session (inspect, step,
// evaluate, toggle, continue).
#include "engine/host/scripter.h"
#include "engine/pascal/pascal_script.h"
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/debug_watches.h"
#include "host_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

// Line numbers below are the ones the tests name.
const char16_t *const kProgram = u"var g;\r\n"                        // 1
                                 u"function Twice(a);\r\n"             // 2
                                 u"begin\r\n"                          // 3
                                 u"  Result := a * 2;\r\n"             // 4
                                 u"end;\r\n"                           // 5
                                 u"function Outer(b);\r\n"             // 6
                                 u"begin\r\n"                          // 7
                                 u"  Result := Twice(b) + 1;\r\n"      // 8
                                 u"end;\r\n"                           // 9
                                 u"var s;\r\n"                         // 10
                                 u"begin\r\n"                          // 11
                                 u"  s := 1;\r\n"                      // 12
                                 u"  g := 5;\r\n"                      // 13
                                 u"  s := Twice(s + 1);\r\n"           // 14
                                 u"  s := s + Outer(g);\r\n"           // 15
                                 u"  Result := s;\r\n"                 // 16
                                 u"end.";                              // 17
// Without the debugger: s = 1, g = 5, s = Twice(2) = 4, s = 4 + Outer(5) = 4 + 11.
constexpr int kPlainResult = 15;

struct Pause {
    int line;
    int level;
};

class Debugger : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.SetSourceText(kProgram);
        // Every call of the hook while paused plays the next step; past the last one the
        // run goes on, so a test that expects fewer pauses still ends.
        s.OnDebugHook = [this](TatCustomScripter &) {
            if (next < steps.size()) {
                steps[next++]();
            } else {
                ++extraPauses;
                machine().SetPaused(false);
            }
        };
        s.OnBreakpointStop = [this](TatCustomScripter &) { ++breakpointStops; };
    }

    TatVirtualMachine &machine() { return s.CurrentMachine(); }
    TatScriptBreaks &breaks() { return s.CurrentScript()->Breaks(); }
    Pause where() { return {machine().DebugExecutionLine(), machine().DebugStackLevel()}; }
    void resume() { machine().SetPaused(false); }

    // A machine watch evaluated now; its status goes to `status`.
    Variant watch(const UString &expression, TWatchStatus *status = nullptr)
    {
        TatDebugWatches &watches = machine().DebugWatches();
        TatDebugWatch &w = watches.Add();
        w.SetExpression(expression);
        watches.Evaluate(w);
        if (status)
            *status = w.WatchStatus();
        Variant v = w.LastResult();
        watches.Delete(watches.Count() - 1);
        return v;
    }
    int watchInt(const UString &expression)
    {
        TWatchStatus status = wsNotEvaluated;
        Variant v = watch(expression, &status);
        EXPECT_EQ(status, wsEvaluated) << toUtf8(expression);
        return status == wsEvaluated ? v.toInteger() : -9999;
    }

    TatPascalScripter s;
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int extraPauses = 0;
    int breakpointStops = 0;
};

TEST_F(Debugger, CallStackNamesEachFrameWithItsLineAndSlots)
{
    breaks().ToggleBreak(4);
    std::vector<std::string> frames;
    Variant argumentOfTwice;
    steps = {[&] {
                 for (const auto &f : machine().CallStack())
                     frames.push_back(toUtf8(f.Prepare->vString) + ":" + std::to_string(f.Line));
                 // Argument -1 of the innermost frame.
                 argumentOfTwice = machine().StackSlot(machine().CallStack().front().StackBase - 1).deref();
                 resume();
             },
             [&] {
                 frames.push_back("--");
                 for (const auto &f : machine().CallStack())
                     frames.push_back(toUtf8(f.Prepare->vString) + ":" + std::to_string(f.Line));
                 resume();
             }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(frames, (std::vector<std::string>{"Twice:4", "___MAIN___:14", "--", "Twice:4", "Outer:8", "___MAIN___:15"}));
    EXPECT_EQ(argumentOfTwice.toInteger(), 2);
    EXPECT_TRUE(machine().CallStack().empty());
}

TEST_F(Debugger, SessionStepsInspectsEvaluatesTogglesAndContinues)
{
    breaks().ToggleBreak(13);
    std::vector<Pause> seen;
    steps = {
        [&] {
            seen.push_back(where());
            EXPECT_EQ(watchInt(u"s"), 1);        // a local of the main block
            EXPECT_TRUE(watch(u"g").isNull());   // a global not assigned yet
            machine().DebugStepOverLine();
        },
        [&] {
            seen.push_back(where());
            EXPECT_EQ(watchInt(u"g"), 5);
            EXPECT_EQ(watchInt(u"s + 1"), 2);
            machine().DebugTraceIntoLine();
        },
        [&] {
            seen.push_back(where());
            EXPECT_EQ(watchInt(u"a"), 2);        // the argument of Twice
            // Changing the argument in the paused frame changes what the routine returns.
            machine().InProcessExecute(u"a := 10;");
            EXPECT_EQ(watchInt(u"a"), 10);
            machine().DebugRunUntilReturn();
        },
        [&] {
            seen.push_back(where());
            // Once the line break is gone the run does not stop at line 13 again.
            breaks().ToggleBreak(13);
            resume();
        },
    };
    Variant result = s.Execute();
    EXPECT_EQ(result.toInteger(), 20 + 11);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].line, 13);
    EXPECT_EQ(seen[1].line, 14);
    EXPECT_EQ(seen[2].line, 4);
    EXPECT_EQ(seen[2].level, 2);
    EXPECT_EQ(seen[3].line, 14); // back in the caller, which stores the call's result
    EXPECT_EQ(seen[3].level, 1);
    EXPECT_EQ(breakpointStops, 1);
    EXPECT_EQ(extraPauses, 0);
    EXPECT_EQ(breaks().Count(), 0);

    // Nothing stops the next run.
    next = steps.size();
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(extraPauses, 0);
}

TEST_F(Debugger, StepOverRunsACallWhileTraceIntoStopsInTheCallee)
{
    struct Case {
        const char *name;
        void (TatVirtualMachine::*command)();
        Pause expected;
    };
    const Case cases[] = {
        {"step over line", &TatVirtualMachine::DebugStepOverLine, {15, 1}},
        {"trace into line", &TatVirtualMachine::DebugTraceIntoLine, {4, 2}},
        // One instruction: the call itself runs completely, or stops on the callee's entry.
        {"step over", &TatVirtualMachine::DebugStepOver, {14, 1}},
        {"trace into", &TatVirtualMachine::DebugTraceInto, {4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.SetSourceText(kProgram);
        breaks().ToggleBreak(14);
        next = 0;
        Pause after{};
        steps = {
            [&] {
                // Up to the call instruction, one instruction at a time without entering.
                while (machine().NextInstruction()->OpCode != inCall)
                    machine().DebugStepOver();
                (machine().*c.command)();
                if (machine().Paused()) // the instruction commands stay paused here
                    after = where();
            },
            [&] {
                after = where();
                resume();
            },
        };
        EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
        EXPECT_EQ(after.line, c.expected.line);
        EXPECT_EQ(after.level, c.expected.level);
        breaks().ToggleBreak(14);
    }
}

TEST_F(Debugger, RunToLineStopsOnceAndLeavesNoLineBreak)
{
    breaks().ToggleBreak(12);
    std::vector<int> lines;
    steps = {
        [&] {
            lines.push_back(machine().DebugExecutionLine());
            machine().DebugRunToLine(16);
        },
        [&] {
            lines.push_back(machine().DebugExecutionLine());
            resume();
        },
    };
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(lines, (std::vector<int>{12, 16}));
    EXPECT_EQ(breaks().Count(), 1);
    EXPECT_EQ(breaks().FindByLine(16), nullptr);
    EXPECT_EQ(machine().BreakPoints().Count(), 1);

    // A line without code: the run goes on to its end and leaves nothing behind.
    next = 0;
    steps = {[&] { machine().DebugRunToLine(10); }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(breaks().Count(), 1);

    // The second run stops at line 12 only.
    next = 0;
    steps = {[&] { resume(); }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(extraPauses, 0);
}

TEST_F(Debugger, RunToPointStartsTheMainBlockWhenNothingRuns)
{
    s.Compile();
    s.ExpandDebugInfo(true);
    int line = 0;
    steps = {[&] {
        line = machine().DebugExecutionLine();
        resume();
    }};
    machine().DebugRunToPoint(machine().InstructionByLine(15));
    EXPECT_EQ(line, 15);
    EXPECT_EQ(machine().BreakPoints().Count(), 0);
    EXPECT_FALSE(machine().Running());
}

TEST_F(Debugger, BreakpointInARoutineStopsAtEveryCallDepth)
{
    breaks().ToggleBreak(4);
    std::vector<std::pair<int, int>> stops; // frame depth, value of the argument
    steps = {
        [&] {
            stops.emplace_back(machine().DebugStackLevel(), watchInt(u"a"));
            resume();
        },
        [&] {
            stops.emplace_back(machine().DebugStackLevel(), watchInt(u"a"));
            resume();
        },
    };
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    // From the main block with 2; from Outer, called by the main block, with g = 5.
    EXPECT_EQ(stops, (std::vector<std::pair<int, int>>{{2, 2}, {3, 5}}));
    ASSERT_EQ(breaks().FindByLine(4)->BreakList().size(), 1u);
    EXPECT_EQ(breaks().FindByLine(4)->BreakList()[0]->PassCount(), 2);
    EXPECT_EQ(breakpointStops, 2);

    // A recompiled script gets the line break back; the hits count again from there.
    s.SetSourceText(std::u16string(kProgram) + u"\r\n");
    next = 0;
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(next, 2u);
}

TEST_F(Debugger, InProcessExecuteChangesALocalOfThePausedRoutine)
{
    breaks().ToggleBreak(16);
    steps = {[&] {
        EXPECT_TRUE(s.InProcessExecute(u"s := s * 100 + g;"));
        resume();
    }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult * 100 + 5);

    // Nothing runs now.
    EXPECT_EQ(messageOf<EatInternalError>([&] { s.InProcessExecute(u"g := 1;"); }),
              "INTERNAL ERROR\r\nScript is not running for debug");
}

TEST_F(Debugger, WatchInTheMiddleOfALineLeavesTheOperandsAlone)
{
    breaks().ToggleBreak(15);
    int operands = 0;
    steps = {[&] {
        const int before = machine().StackTop();
        machine().DebugStepOver(); // pushes s, the left operand of the addition
        operands = machine().StackTop() - before;
        EXPECT_EQ(watchInt(u"g * 1000"), 5000);
        resume();
    }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(operands, 1);
}

// Without any breakpoint left in the code, one instruction is still one instruction, even
// where the machine otherwise runs a whole assignment as one step.
TEST_F(Debugger, StepOverRunsOneInstructionOfACombinedRun)
{
    s.SetSourceText(u"function F;\r\n"      // 1
                    u"var x, y;\r\n"        // 2
                    u"begin\r\n"            // 3
                    u"  x := 40;\r\n"       // 4
                    u"  y := 2;\r\n"        // 5
                    u"  x := x + y;\r\n"    // 6
                    u"  Result := x;\r\n"   // 7
                    u"end;\r\n"             // 8
                    u"begin\r\n"            // 9
                    u"  Result := F;\r\n"   // 10
                    u"end.");
    breaks().ToggleBreak(6);
    int pushed = -1;
    int line = -1;
    steps = {[&] {
        breaks().ToggleBreak(6); // no breakpoint left anywhere
        const int before = machine().StackTop();
        machine().DebugStepOver(); // pushes x, the left operand
        pushed = machine().StackTop() - before;
        line = machine().DebugExecutionLine();
        resume();
    }};
    EXPECT_EQ(s.Execute().toInteger(), 42);
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(line, 6);
}

TEST_F(Debugger, WatchesReportTheirStatus)
{
    TatScripterWatch &local = s.Watches().Add();
    local.SetExpression(u"s * 2");
    TatScripterWatch &unknown = s.Watches().Add();
    unknown.SetExpression(u"nosuchname");
    TatScripterWatch &failing = s.Watches().Add();
    failing.SetExpression(u"g div 0");
    TatScripterWatch &disabled = s.Watches().Add();
    disabled.SetExpression(u"s");
    disabled.SetEnabled(false);

    s.Watches().EvaluateAll();
    EXPECT_EQ(local.WatchStatus(), wsProcessNotAvailable);

    breaks().ToggleBreak(15);
    steps = {[&] {
        s.Watches().EvaluateAll();
        resume();
    }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(local.WatchStatus(), wsEvaluated);
    EXPECT_EQ(local.LastResult().toInteger(), 8);
    EXPECT_EQ(unknown.WatchStatus(), wsCompileError);
    EXPECT_EQ(failing.WatchStatus(), wsRuntimeError);
    EXPECT_EQ(disabled.WatchStatus(), wsNotEvaluated);
    // The watch scripts are the scripter's, but not the host's: no compile error event.
    EXPECT_EQ(s.Scripts().Count(), 5);
}

TEST_F(Debugger, WatchesOwnADebugScriptUntilTheyLeaveTheirList)
{
    const int scripts = s.Scripts().Count();
    TatScripterWatch &scripterWatch = s.Watches().Add();
    TatDebugWatch &machineWatch = machine().DebugWatches().Add();
    ASSERT_EQ(s.Scripts().Count(), scripts + 2);
    for (TatScript *debug : {scripterWatch.DebugScript(), machineWatch.DebugScript()}) {
        ASSERT_NE(debug, nullptr);
        EXPECT_TRUE(debug->IsDebugScript());
    }
    s.Watches().Delete(1); // out of range: nothing happens
    machine().DebugWatches().Delete(-1);
    EXPECT_EQ(s.Watches().GetItem(0), &scripterWatch);
    EXPECT_EQ(machine().DebugWatches().GetItem(1), nullptr);
    EXPECT_EQ(s.Scripts().Count(), scripts + 2);

    s.Watches().Delete(0);
    machine().DebugWatches().Delete(0);
    EXPECT_EQ(s.Watches().Count(), 0);
    EXPECT_EQ(machine().DebugWatches().Count(), 0);
    EXPECT_EQ(s.Scripts().Count(), scripts);
}

TEST_F(Debugger, MachineWatchTellsWhetherTheResultChanged)
{
    s.SetSourceText(u"var i, t;\r\nbegin\r\n  t := 0;\r\n  for i := 1 to 3 do\r\n    t := t + i * 0;\r\nend.");
    breaks().ToggleBreak(5);
    TatDebugWatch *iWatch = nullptr;
    TatDebugWatch *tWatch = nullptr;
    std::vector<std::pair<bool, bool>> changed;
    auto step = [&] {
        if (!iWatch) {
            iWatch = &machine().DebugWatches().Add();
            iWatch->SetExpression(u"i");
            tWatch = &machine().DebugWatches().Add();
            tWatch->SetExpression(u"t");
            tWatch->SetAlwaysCompile(false);
        }
        machine().DebugWatches().EvaluateAll();
        changed.emplace_back(iWatch->ResultChanged(), tWatch->ResultChanged());
        resume();
    };
    steps = {step, step, step};
    s.Execute();
    // The first evaluation changes both (from Null); then i moves on while t stays 0.
    EXPECT_EQ(changed, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}, {true, false}}));
    EXPECT_EQ(tWatch->WatchStatus(), wsEvaluated);
    // Outside a run a machine watch is a silent abort.
    EXPECT_THROW(iWatch->Evaluate(), EAbort);
}

TEST_F(Debugger, TogglingABreakpointTwiceRestoresTheInstruction)
{
    s.Execute(); // compiled, solved and expanded
    TatVirtualMachine &m = machine();
    for (int line : {4, 8, 12, 14, 15}) {
        SCOPED_TRACE(line);
        TSimplifiedCode *c = m.InstructionByLine(line);
        ASSERT_NE(c, nullptr);
        const TSimplifiedCode before = *c;
        EXPECT_FALSE(m.DebugToggleBreakPoint(c));
        EXPECT_EQ(c->OpCode, inBreakPoint);
        EXPECT_EQ(c->Next, &m.BreakPoints().GetItem(0)->OriginalInst());
        EXPECT_TRUE(m.DebugToggleBreakPoint(c));
        EXPECT_EQ(c->OpCode, before.OpCode);
        EXPECT_EQ(c->Compute.Code, before.Compute.Code);
        EXPECT_EQ(c->Next, before.Next);
        EXPECT_EQ(c->vPointer, before.vPointer);
        EXPECT_EQ(c->vInteger, before.vInteger);
        EXPECT_EQ(c->vInt64, before.vInt64);
        EXPECT_EQ(c->vString, before.vString);
        EXPECT_TRUE(c->vProc == before.vProc);
        EXPECT_EQ(m.BreakPoints().Count(), 0);
    }
    EXPECT_FALSE(m.DebugToggleBreakPoint(nullptr));
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
}

TEST_F(Debugger, BreakpointSetBeforeTheFirstRunKeepsTheJumps)
{
    s.Compile();
    s.ExpandDebugInfo(false); // lines known, addresses not solved yet
    ASSERT_NE(s.DebugToggleBreakLine(15), nullptr);
    int stops = 0;
    steps = {[&] {
        ++stops;
        resume();
    }};
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(stops, 1);
    // Solving again keeps the line breaks and drops the breakpoints set by instruction.
    breaks().ToggleBreak(13);
    s.SolveAbsoluteAddressing();
    EXPECT_EQ(machine().BreakPoints().Count(), 1);
    EXPECT_EQ(machine().BreakPoints().GetItem(0)->NotifyBreak(), breaks().FindByLine(13));
    next = 0;
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    EXPECT_EQ(stops, 2);
}

TEST_F(Debugger, BreakpointOnACallCanBeRemovedWhileTheCalleeIsPaused)
{
    s.Execute();
    TSimplifiedCode *call = machine().InstructionByLine(14);
    while (call && call->OpCode != inCall)
        call = call->Next;
    ASSERT_NE(call, nullptr);
    ASSERT_FALSE(machine().DebugToggleBreakPoint(call));
    std::vector<Pause> seen;
    steps = {
        [&] {
            seen.push_back(where());
            machine().DebugTraceInto(); // runs the saved call: the callee pauses inside
        },
        [&] {
            seen.push_back(where());
            // The saved record is still running the call that paused here.
            EXPECT_TRUE(machine().DebugToggleBreakPoint(call));
            resume();
        },
    };
    EXPECT_EQ(s.Execute().toInteger(), kPlainResult);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].line, 14);
    EXPECT_EQ(seen[1].level, 2);
    EXPECT_EQ(call->OpCode, inCall);
    EXPECT_EQ(extraPauses, 0);
}

TEST_F(Debugger, RoutineEntryCarriesABreakpointOnlyWithItsFirstStatementOnTheLine)
{
    s.SetSourceText(u"var g;\r\nprocedure OneLine; begin g := 1; end;\r\nprocedure Two;\r\nbegin\r\n  g := 2;\r\nend;\r\n"
                    u"begin\r\n  OneLine;\r\n  Two;\r\nend.");
    s.Execute();
    TatScriptBreakPoints &bps = machine().BreakPoints();
    TSimplifiedCode *oneLine = s.EntryPoint(u"OneLine");
    TSimplifiedCode *next = oneLine->Next;
    TatScriptBreakPoint *bp = bps.InsertNormalBreak(oneLine);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->BreakInst(), next);
    EXPECT_EQ(oneLine->OpCode, inPrepare);
    EXPECT_EQ(bps.InsertNormalBreak(s.EntryPoint(u"Two")), nullptr);
    EXPECT_FALSE(bps.RemoveBreakPoint(s.EntryPoint(u"Two")));
    EXPECT_EQ(bps.BreakPointByLine(2), bp);

    int stops = 0;
    steps = {[&] {
        ++stops;
        resume();
    }};
    s.Execute();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(bp->PassCount(), 1);
    EXPECT_TRUE(bps.RemoveBreakPoint(oneLine));
}

TEST_F(Debugger, DerivedScriptStopsAtTheBaseScriptsLineBreaks)
{
    TatScript &derived = s.Scripts().Add();
    derived.SetSourceText(kProgram);
    derived.SetOriginalScript(s.CurrentScript());
    breaks().ToggleBreak(13);
    TatVirtualMachine *stoppedIn = nullptr;
    steps = {[&] {
        stoppedIn = s.CurrentScript()->VirtualMachine();
        s.CurrentMachine().SetPaused(false);
    }};
    EXPECT_EQ(derived.VirtualMachine()->Execute().toInteger(), kPlainResult);
    EXPECT_EQ(stoppedIn, derived.VirtualMachine());
    EXPECT_EQ(breaks().FindByLine(13)->BreakList().size(), 1u);

    // Detached, it no longer carries the base's breakpoints.
    derived.SetOriginalScript(nullptr);
    EXPECT_EQ(derived.VirtualMachine()->BreakPoints().Count(), 0);
}

TEST_F(Debugger, PausedGoesToEveryMachineAndTheHookOnlyWhileRunning)
{
    TatScript &other = s.Scripts().Add();
    other.SetSourceText(u"begin end.");
    int single = 0;
    s.OnSingleDebugHook = [&](TatCustomScripter &) { ++single; };
    s.SetPaused(true);
    EXPECT_TRUE(machine().Paused());
    EXPECT_TRUE(other.VirtualMachine()->Paused());
    EXPECT_EQ(single, 0);
    s.SetPaused(false);
    EXPECT_FALSE(other.VirtualMachine()->Paused());

    // A pause set by the machine reaches the other machine too.
    breaks().ToggleBreak(13);
    bool otherPaused = false;
    steps = {[&] {
        otherPaused = other.VirtualMachine()->Paused();
        resume();
    }};
    s.Execute();
    EXPECT_TRUE(otherPaused);
    EXPECT_FALSE(other.VirtualMachine()->Paused());
    EXPECT_GE(single, 1);
}

TEST_F(Debugger, FailureRaisedWhilePausedFailsThePausedInstruction)
{
    breaks().ToggleBreak(13);
    steps = {[&] { throw EatRuntimeError(u"stopped by the host"); }};
    try {
        s.Execute();
        FAIL() << "no error";
    } catch (const EatScripterRuntime &e) {
        EXPECT_NE(toUtf8(e.message()).find("stopped by the host"), std::string::npos);
        EXPECT_EQ(e.Row(), 13);
    }
    EXPECT_FALSE(machine().Running());
}

} // namespace
} // namespace tarn::test
