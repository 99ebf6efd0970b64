// Frames, calls, entry points, globals, try blocks, halting and the step checks.
#include "machine_test_util.h"

#include "engine/runtime/breakpoints.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace tarn::test;

// Appends `text` to global 0, the log of the scripts below.
void log(CodeAssembler &a, const char16_t *text)
{
    a.Slot(inPushGlobalVar, 0);
    a.PushStr(text);
    a.Op(inOperConcat);
    a.Slot(inStoreGlobalVar, 0);
}

// Host code inside a routine: a host procedure without arguments, called where the hook
// stands as a script calls any host procedure.
struct HookHost {
    FakeClass filler{u"TFiller"}; // member 0 of class 0 would read as late binding
    FakeClass host{u"THost"};
    FakeScripter link;
    explicit HookHost(HostFn &fn)
    {
        host.methods = {{u"Hook", fn.proc(), {}}};
        link.classes = {&filler, &host};
    }
};

void hook(CodeAssembler &a, TatScript &script)
{
    TSimplifiedCode &call = a.Op(inCallClassProc);
    call.vInteger = 1;
    call.vString = u"Hook";
    TatMemberLocation where{0, 1, u"THost"};
    script.EncodeMethodReference(&where, call);
}

// Function Add(x, y) with Result in local 0.
void emitAdd(CodeAssembler &a)
{
    a.Label(u"Add");
    a.Prepare(u"Add", 1, 2);
    a.Slot(inPushVar, -2);
    a.Slot(inPushVar, -1);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0);
    a.Slot(inPushVar, 0);
    a.Op(inRet);
}

TEST(MachineFrames, CallLeavesOutputAndPopsArguments)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.PushInt(4);
    a.PushInt(5);
    a.Call(u"Add", 2);
    a.Slot(inPushOutput, 0);
    a.PushStr(u"marker");
    a.Op(inRet);
    emitAdd(a);
    a.Finish();
    Variant out = ts.vm().ExecuteSubroutine(u"Main");
    ASSERT_TRUE(out.isArray());
    ASSERT_EQ(out.arrayHighBound(1), 1) << "only the output and the marker: the arguments are gone";
    EXPECT_EQ(describe(out.arrayGet({0})), "Int64:9");
    EXPECT_EQ(ts.vm().StackTop(), 0);
    EXPECT_EQ(ts.vm().DebugStackLevel(), 0);
    EXPECT_EQ(ts.vm().PrepareInstruction(), nullptr);
}

// What a caller's PushOutput reads after `PushVar Result; Ret`: the slot the push filled,
// even when the callee left a value below it or the caller reads the output twice, and
// whether the result is a number or a text.
TEST(MachineFrames, OutputSlotsAfterAReturn)
{
    struct Case {
        const char *name;
        bool leftover; // the callee pushes 7 and leaves it
        bool text;     // the result is a text
        std::vector<int> reads;
        const char *expected;
    };
    const Case cases[] = {
        {"plain", false, false, {0}, "Int64:9,UnicodeString:marker"},
        {"read twice", false, false, {0, 0}, "Int64:9,Int64:9,UnicodeString:marker"},
        {"text read twice", false, true, {0, 0}, "UnicodeString:45,UnicodeString:45,UnicodeString:marker"},
        {"value left below the result", true, false, {0, 1}, "Int64:7,Int64:9,UnicodeString:marker"},
        {"text above a value left", true, true, {1, 0}, "UnicodeString:45,Int64:7,UnicodeString:marker"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TestScript ts;
        CodeAssembler a(ts.script);
        a.Prepare(u"Main", 0);
        a.PushInt(4);
        a.PushInt(5);
        a.Call(u"F", 2);
        for (int r : k.reads)
            a.Slot(inPushOutput, r);
        a.PushStr(u"marker");
        a.Op(inRet);
        a.Prepare(u"F", 1, 2);
        if (k.leftover)
            a.PushInt(7);
        a.Slot(inPushVar, -2);
        a.Slot(inPushVar, -1);
        a.Op(k.text ? inOperConcat : inOperAdd);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVar, 0);
        a.Op(inRet);
        a.Finish();
        const Variant out = ts.vm().ExecuteSubroutine(u"Main");
        ASSERT_TRUE(out.isArray());
        std::string got;
        for (int i = 0; i <= out.arrayHighBound(1); ++i)
            got += (i ? "," : "") + describe(out.arrayGet({i}));
        EXPECT_EQ(got, k.expected);
        EXPECT_EQ(ts.vm().StackTop(), 0);
        EXPECT_EQ(ts.vm().DebugStackLevel(), 0);
    }
}

TEST(MachineFrames, RecursiveFunction)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Fib", 1, 1);
    a.Slot(inPushVar, -1);
    a.PushInt(2);
    a.Op(inOperLess);
    a.Jump(inJumpIfFalse, u"rec");
    a.Slot(inPushVar, -1);
    a.Op(inRet);
    a.Label(u"rec");
    for (int d : {1, 2}) {
        a.Slot(inPushVar, -1);
        a.PushInt(d);
        a.Op(inOperSub);
        a.Call(u"Fib", 1);
        a.Slot(inPushOutput, 0);
    }
    a.Op(inOperAdd);
    a.Op(inRet);
    a.Finish();
    EXPECT_EQ(describe(ts.vm().ExecuteSubroutine(u"Fib", I64(15))), "Int64:610");
}

// Deep recursion is a runtime error at the stack's limit, and the machine stays usable.
TEST(MachineFrames, StackOverflowIsARuntimeError)
{
    for (int locals : {0, 3}) {
        SCOPED_TRACE(locals);
        TestScript ts;
        CodeAssembler a(ts.script);
        a.Prepare(u"Rec", locals);
        a.Call(u"Rec", 0);
        a.Op(inRet);
        a.Label(u"Ok");
        a.Prepare(u"Ok", 0);
        a.PushInt(1);
        a.Op(inRet);
        a.Finish();
        EXPECT_EQ(runtimeOutcome([&] { return ts.vm().ExecuteSubroutine(u"Rec"); }), "!Stack overflow");
        EXPECT_EQ(ts.vm().StackTop(), 0);
        EXPECT_EQ(ts.vm().DebugStackLevel(), 0);
        EXPECT_FALSE(ts.vm().Running());
        EXPECT_EQ(describe(ts.vm().ExecuteSubroutine(u"Ok")), "Int64:1");
    }
}

TEST(MachineEntry, InputsAndResults)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Count3", 0, 3); // returns its three arguments joined
    a.Slot(inPushVar, -3);
    a.Slot(inPushVar, -2);
    a.Op(inOperConcat);
    a.Slot(inPushVar, -1);
    a.Op(inOperConcat);
    a.Op(inRet);
    a.Prepare(u"Twice", 0, 1);
    a.Slot(inPushVar, -1);
    a.Op(inDuplicate);
    a.Op(inRet);
    a.Prepare(u"Nothing", 2);
    a.Op(inRet);
    a.Prepare(u"Inputs", 2, 2); // inStoreInput reads the arguments in order
    a.Slot(inStoreInput, 0);
    a.Slot(inStoreInput, 1);
    a.Slot(inPushVar, 1);
    a.Slot(inPushVar, 0);
    a.Op(inOperSub);
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    EXPECT_EQ(describe(vm.ExecuteSubroutine(u"count3", Variant::createVector({S(u"a"), I64(1), S(u"c")}))),
              "UnicodeString:a1c");
    Variant two = vm.ExecuteSubroutine(u"Twice", S(u"v"));
    ASSERT_TRUE(two.isArray());
    EXPECT_EQ(two.arrayHighBound(1), 1);
    EXPECT_EQ(describe(two.arrayGet({1})), "UnicodeString:v");
    EXPECT_EQ(describe(vm.ExecuteSubroutine(u"Nothing")), "Null");
    EXPECT_EQ(describe(vm.ExecuteSubroutine(u"Inputs", Variant::createVector({I64(3), I64(10)}))), "Int64:7");
    EXPECT_EQ(runtimeOutcome([&] { return vm.ExecuteSubroutine(u"Nope"); }),
              "!Subroutine 'Nope' does not exist in script");
    // The main block is the first routine, Count3, here run without arguments: reading below
    // the stack is refused instead of touching memory outside it.
    EXPECT_EQ(runtimeOutcome([&] { return vm.Execute(); }), "!Stack underflow");
}

TEST(MachineEntry, EmptyScriptGivesNull)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Finish();
    EXPECT_EQ(describe(ts.vm().Execute()), "Null");
}

// Globals are reserved before the main block and keep their values between executions
// until the machine is cleared.
TEST(MachineGlobals, SurviveExecutionsUntilCleared)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 2);
    a.Jump(inJump, u"main");
    a.Prepare(u"Set", 0, 1);
    a.Slot(inPushVar, -1);
    a.Slot(inStoreGlobalVar, 1);
    a.Op(inRet);
    a.Prepare(u"Get", 0);
    a.Slot(inPushGlobalVar, 1);
    a.Op(inRet);
    a.Prepare(u"Bump", 0); // through a reference to the global
    a.Slot(inPushGlobalVarByRef, 1);
    a.Call(u"IncArg", 1);
    a.Op(inRet);
    a.Label(u"IncArg");
    a.Prepare(u"IncArg", 0, 1);
    a.Slot(inPushVar, -1);
    a.PushInt(1);
    a.Op(inOperAdd);
    a.Slot(inStoreVarRef, -1);
    a.Op(inRet);
    a.Label(u"main");
    a.Prepare(u"Main", 0);
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    vm.ExecuteSubroutine(u"Set", I64(41));
    vm.ExecuteSubroutine(u"Bump");
    EXPECT_EQ(describe(vm.ExecuteSubroutine(u"Get")), "Int64:42");
    EXPECT_EQ(vm.InitialStackTop(), 2);
    EXPECT_EQ(vm.MainBegin()->vString, u"Main");
    vm.Clear();
    EXPECT_EQ(describe(vm.ExecuteSubroutine(u"Get")), "Null");
}

TEST(MachineTry, FinallyRunsOnNormalEndErrorAndExit)
{
    const struct {
        const char *name;
        std::function<void(CodeAssembler &)> protectedPart;
        const char *log;
        const char *result;
    } cases[] = {
        {"normal", [](CodeAssembler &) {}, "pfa", "Int64:6"},
        {"error",
         [](CodeAssembler &a) {
             a.PushInt(1); a.PushInt(0); a.Op(inOperDiv);
             a.Slot(inStoreVar, 0); // never reached; keeps the stack even where the paths meet
         },
         "pf", "!Division by zero"},
        {"exit", [](CodeAssembler &a) { a.PushInt(5); a.Slot(inStoreVar, 0); a.Jump(inJump, u"end"); }, "pf",
         "Int64:5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestScript ts;
        CodeAssembler a(ts.script);
        a.Slot(inGlobalPrepare, 1);
        a.Prepare(u"Main", 1);
        a.Try(inTryFinally, u"fin", u"after");
        log(a, u"p");
        c.protectedPart(a);
        a.Label(u"fin");
        log(a, u"f");
        a.Label(u"after");
        log(a, u"a");
        a.PushInt(6);
        a.Slot(inStoreVar, 0);
        a.Label(u"end");
        a.Slot(inPushVar, 0);
        a.Op(inRet);
        a.Finish();
        EXPECT_EQ(runtimeOutcome([&] { return ts.vm().Execute(); }), c.result);
        EXPECT_EQ(describe(ts.vm().GlobalSlot(0)), std::string("UnicodeString:") + c.log);
        EXPECT_EQ(ts.vm().StopInstruction(), nullptr);
    }
}

// Exit inside the protected part: the function returns Result as the finally block left it,
// whether its epilogue runs as one handler or (step checks on) instruction by instruction.
TEST(MachineTry, ExitReturnsResultAsTheFinallyBlockLeftIt)
{
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "exec hook" : "plain");
        TestScript ts;
        CodeAssembler a(ts.script);
        a.Prepare(u"Main", 1);
        a.Try(inTryFinally, u"fin", u"after");
        a.PushInt(5);
        a.Slot(inStoreVar, 0);
        a.Jump(inJump, u"end");
        a.Label(u"fin");
        a.Slot(inPushVar, 0);
        a.PushInt(10);
        a.Op(inOperMul);
        a.Slot(inStoreVar, 0);
        a.Label(u"after");
        a.Label(u"end");
        a.Slot(inPushVar, 0);
        a.Op(inRet);
        a.Finish();
        int steps = 0;
        ts.vm().OnExecHook = [&steps](TatVirtualMachine &) { ++steps; };
        ts.vm().SetCallExecHookEvent(hook);
        EXPECT_EQ(runtimeOutcome([&] { return ts.vm().Execute(); }), "Int64:50");
        EXPECT_EQ(steps > 0, hook);
    }
}

TEST(MachineTry, ExceptHandlesAndRecordsTheException)
{
    TestScript ts;
    ts.script.SetSourceCode({u"line one", u"  boom"});
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 1);
    a.Prepare(u"Main", 0);
    a.Try(inTryExcept, u"except", u"after");
    log(a, u"p");
    a.Call(u"Fail", 0); // raised one frame down, caught here undecorated
    log(a, u"never");
    a.Jump(inJump, u"after");
    a.Label(u"except");
    log(a, u"x");
    a.Label(u"after");
    log(a, u"e");
    a.PushStr(u"done");
    a.Op(inRet);
    a.Label(u"Fail");
    a.Prepare(u"Fail", 0);
    a.PushInt(1);
    a.PushInt(0);
    a.At(15).Op(inOperDiv); // line 2, column 5
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    EXPECT_EQ(describe(vm.Execute()), "UnicodeString:done");
    EXPECT_EQ(describe(vm.GlobalSlot(0)), "UnicodeString:pxe");
    EXPECT_EQ(vm.LastExceptionMessage(), u"Division by zero");
    EXPECT_EQ(vm.LastExceptionClassName(), u"EDivByZero");
    EXPECT_EQ(vm.LastExceptionLine(), 2);
    EXPECT_EQ(vm.LastExceptionCol(), 5);
    EXPECT_EQ(vm.InTryExcept(), 0);

    // The same failure outside the block is reported with the instruction again.
    try {
        vm.ExecuteSubroutine(u"Fail");
        FAIL();
    } catch (const EatScripterRuntime &e) {
        EXPECT_EQ(toUtf8(e.OriginalMessage()).rfind("Division by zero when evaluating instruction OperDiv", 0), 0u);
        EXPECT_EQ(e.Row(), 2);
        EXPECT_EQ(e.Col(), 5);
    }
    EXPECT_EQ(vm.LastExceptionClassName(), u"EDivByZero");
}

// An exception inside an except block goes to the enclosing handler.
TEST(MachineTry, ErrorInsideExceptBlockReachesTheOuterHandler)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 1);
    a.Prepare(u"Main", 0);
    a.Try(inTryExcept, u"outerX", u"outerE");
    a.Try(inTryExcept, u"innerX", u"innerE");
    a.Op(inExecFun);
    a.Jump(inJump, u"innerE");
    a.Label(u"innerX");
    log(a, u"i");
    a.Op(inExecFun);
    a.Label(u"innerE");
    log(a, u"never");
    a.Jump(inJump, u"outerE");
    a.Label(u"outerX");
    log(a, u"o");
    a.Label(u"outerE");
    a.Slot(inPushGlobalVar, 0);
    a.Op(inRet);
    a.Finish();
    EXPECT_EQ(describe(ts.vm().Execute()), "UnicodeString:io");
    EXPECT_EQ(ts.vm().InTryExcept(), 0);
}

// Halt ends the loop in a nested frame, runs pending finally blocks, refuses new runs until
// the current one has ended, and the next run starts normally.
TEST(MachineHalt, EndsNestedFramesAndRunsFinally)
{
    TatVirtualMachine *vm = nullptr;
    int ticks = 0;
    std::string refused;
    HostFn tick{[&](TatVirtualMachine &m) {
        if (++ticks < 3)
            return;
        m.Halt();
        try {
            m.ExecuteSubroutine(u"Main");
        } catch (const EatScripterFatal &e) {
            refused = e.what();
        }
    }};
    HookHost hooks(tick);
    TestScript ts(&hooks.link);
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 1);
    a.Prepare(u"Main", 0);
    a.Try(inTryFinally, u"fin", u"after");
    a.Call(u"Loop", 0);
    a.Label(u"fin");
    log(a, u"f");
    a.Label(u"after");
    log(a, u"after");
    a.Op(inRet);
    a.Label(u"Loop");
    a.Prepare(u"Loop", 0);
    a.Label(u"again");
    hook(a, ts.script);
    a.Jump(inJump, u"again");
    a.Finish();
    vm = &ts.vm();
    EXPECT_EQ(describe(vm->Execute()), "Null");
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(describe(vm->GlobalSlot(0)), "UnicodeString:f");
    EXPECT_EQ(refused, "Script execution is being halted. A new execution can only start after the current "
                       "execution finishes.");
    EXPECT_FALSE(vm->Halted());
    EXPECT_FALSE(vm->Running());
    ticks = 0;
    vm->Execute();
    EXPECT_EQ(ticks, 3) << "a new run starts after the halted one ended";
}

// A host handler may run a routine of the same script while a frame runs; the outer frame
// continues with its stack intact.
TEST(MachineFrames, NestedExecutionFromHostCode)
{
    Variant inner;
    HostFn nested{[&](TatVirtualMachine &m) { inner = m.ExecuteSubroutine(u"Add", Variant::createVector({I64(1), I64(2)})); }};
    FakeClass filler{u"TFiller"};
    FakeClass host{u"THost"};
    host.methods = {{u"Nested", nested.proc(), {}}};
    FakeScripter link;
    link.classes = {&filler, &host}; // member 0 of class 0 would read as late binding
    TestScript ts(&link);
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 1);
    a.PushInt(100);
    a.Slot(inStoreVar, 0);
    a.PushInt(20);
    TSimplifiedCode &call = a.Op(inCallClassProc);
    call.vInteger = 1;
    call.vString = u"Nested";
    TatMemberLocation where{0, 1, u"THost"};
    ts.script.EncodeMethodReference(&where, call);
    a.Slot(inPushVar, 0);
    a.Op(inOperAdd);
    a.Op(inRet);
    emitAdd(a);
    a.Finish();
    int changes = 0;
    ts.vm().OnRunningChanged = [&](TatVirtualMachine &) { ++changes; };
    EXPECT_EQ(describe(ts.vm().Execute()), "Int64:120");
    EXPECT_EQ(describe(inner), "Int64:3");
    EXPECT_EQ(changes, 2) << "only the outer run starts and ends";
    EXPECT_EQ(link.runningChanges, 2);
}

TEST(MachineStepping, ExecHookPauseAndAutoPause)
{
    HostFn pause{[](TatVirtualMachine &m) { m.SetPaused(true); }};
    HookHost hooks(pause);
    TestScript ts(&hooks.link);
    ts.script.SetSourceCode({u"aaaa", u"bbbb"});
    CodeAssembler a(ts.script);
    a.At(1).Prepare(u"Main", 0);
    a.PushInt(1);
    hook(a, ts.script);
    a.At(8).PushInt(2); // line 2
    a.Op(inOperAdd);
    a.Op(inRet);
    a.Finish();
    TestMachine &vm = ts.vm();
    int executed = 0;
    vm.OnExecHook = [&](TatVirtualMachine &) { ++executed; };
    vm.SetCallExecHookEvent(true);
    EXPECT_EQ(describe(vm.Execute()), "Int64:3");
    EXPECT_EQ(executed, 6);
    EXPECT_EQ(vm.pauses, 1) << "paused after the instruction that set the pause";

    vm.SetCallExecHookEvent(false);
    pause.fn = [](TatVirtualMachine &) {};
    vm.pauses = 0;
    int pausedAtLine = 0;
    vm.onPause = [&](TestMachine &m) { pausedAtLine = SourceLine(m.NextInstruction()->vDebugInfo); };
    vm.SetAutoPause(true, 1, 10);
    vm.Execute();
    EXPECT_EQ(vm.pauses, 1);
    EXPECT_EQ(pausedAtLine, 2) << "stepping stops when the line changes";
    EXPECT_FALSE(vm.AutoPause());
}

// A breakpoint set after address solving by the debugger: the record becomes the breakpoint
// and runs a saved copy of itself next. Runs of instructions that address solving handles as
// one (integer arithmetic, text appends, a for loop's step) must still stop there, and the
// variable being assigned must show its old value while stopped. The hit calls the test's
// handler instead of pausing.
void setBreak(TSimplifiedCode &target, TatVirtualMachine &vm, HostFn &hit)
{
    ASSERT_NE(vm.BreakPoints().InsertNormalBreak(&target), nullptr);
    target.vProc = hit.proc();
}

TEST(MachineStepping, BreakpointInsideRunsSetAfterSolving)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"T", 2);
    a.PushInt(2);
    TSimplifiedCode *second = &a.PushInt(3);
    a.Op(inOperMul);
    a.Slot(inStoreVar, 1); // n := 2 * 3
    a.PushStr(u"a");
    a.PushStr(u"x");
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0); // Result := 'a' + 'x', a text of its own
    a.Slot(inPushVar, 0);
    a.PushStr(u"b");
    a.Op(inOperAdd);
    TSimplifiedCode *inWindow = &a.PushStr(u"c");
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0); // Result := Result + 'b' + 'c'
    a.Slot(inPushVar, 1);
    a.Slot(inPushVar, 0);
    a.Op(inArrayOf).vInteger = 2;
    a.Op(inRet);
    a.Finish();
    TestMachine &vm = ts.vm();
    auto run = [&] {
        Variant out = vm.ExecuteSubroutine(u"T");
        return describe(out.arrayGet({0})) + " " + describe(out.arrayGet({1}));
    };
    ASSERT_EQ(run(), "Int64:6 UnicodeString:axbc"); // solves the addresses

    int hits = 0;
    std::string seen;
    HostFn hit{[&](TatVirtualMachine &m) {
        ++hits;
        seen += describe(m.FrameSlot(0)) + ";";
    }};
    setBreak(*second, vm, hit);
    setBreak(*inWindow, vm, hit);
    EXPECT_EQ(run(), "Int64:6 UnicodeString:axbc");
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(seen, "Null;UnicodeString:ax;") << "stopped inside the append, Result still reads its old text";

    // Without breakpoints the runs are whole again.
    vm.BreakPoints().Clear();
    hits = 0;
    EXPECT_EQ(run(), "Int64:6 UnicodeString:axbc");
    EXPECT_EQ(hits, 0);
}

} // namespace
} // namespace tarn
