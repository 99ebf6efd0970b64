// The machine's combined handlers (for-loop steps, integer runs) and its calls without native
// recursion against the same code run one instruction at a time: an exec hook turns every
// fast path off, so each script below runs both ways and must give the same value, the
// same error text and the same last-exception record.
#include "compiler_fixture.h"

#include "engine/runtime/breakpoints.h"

#include <gtest/gtest.h>

#include <map>

namespace tarn::test {
namespace {

// What one run leaves: the value as "TypeName:description", the runtime error text, and the
// last-exception record as "message@line,col class".
struct Outcome {
    std::string value;
    std::string error;
    std::string lastException;
};

// Each call builds its own fixture and compiles afresh, so the fast run and the stepped run share
// no machine state. A compile error is returned at once with a prefix and no record. Stepping
// installs an exec hook that only counts, and switching the hook event on sends every instruction
// through the one-at-a-time path.
Outcome runOnce(const std::string &source, bool stepByStep, int *steps = nullptr)
{
    PascalFixture f;
    Outcome out;
    const std::string error = f.compile(source);
    if (!error.empty()) {
        out.error = "compile error: " + error;
        return out;
    }
    TatVirtualMachine &vm = *f.script.VirtualMachine();
    if (stepByStep) {
        // steps is captured as a pointer and may be null, so the hook counts only when a counter
        // was given.
        vm.OnExecHook = [steps](TatVirtualMachine &) {
            if (steps)
                ++*steps;
        };
        vm.SetCallExecHookEvent(true);
    }
    try {
        const Variant v = vm.Execute();
        out.value = u8(v.typeName()) + ":" + PascalFixture::describe(v);
    } catch (const EatScripterRuntime &e) {
        out.error = e.what();
    }
    // The record is read after success and after failure alike, so both runs must agree on it
    // either way.
    out.lastException = u8(vm.LastExceptionMessage()) + "@" + std::to_string(vm.LastExceptionLine()) + "," +
                        std::to_string(vm.LastExceptionCol()) + " " + u8(vm.LastExceptionClassName());
    return out;
}

// The expected text is only a prefix. "Int64:" checks just the type where the sum is not worked
// out here, and "" accepts any result as long as both runs agree.
struct FastPathCase {
    const char *name;
    std::string source;
    std::string expected; // the value, or the start of the error text
};

class MachineFastPaths : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(MachineFastPaths, SameAsOneInstructionAtATime)
{
    const FastPathCase &c = GetParam();
    int steps = 0;
    // The first run uses the fast paths and the second counts its hooked steps. A count of 0 would
    // mean the hook never ran and the comparison proved nothing.
    const Outcome fast = runOnce(c.source, false);
    const Outcome slow = runOnce(c.source, true, &steps);
    EXPECT_GT(steps, 0) << "the hook ran";
    EXPECT_EQ(fast.value, slow.value);
    EXPECT_EQ(fast.error, slow.error);
    EXPECT_EQ(fast.lastException, slow.lastException);
    // The error text is checked when the fast run failed, otherwise its value.
    const std::string &seen = fast.error.empty() ? fast.value : fast.error;
    EXPECT_EQ(seen.substr(0, c.expected.size()), c.expected) << seen;
}

// ForTo sums 55 and leaves i at 11, giving 5511. ForNotEntered keeps s at 7 and i at the start 5,
// giving 705. ForPastInt32 runs five times and ends at 2147483650, giving 21474836505, so the
// counter does not wrap at 32 bits. CharacterByLocalIndex gives 'axcx' with strings counting from
// 1, while arrays count from 0: G[1] + G[0] is 7 + 1. ExceptInCallerOfFailingCall gives -1 + 2.
// ExitInsideFinallyOfCallee appends "af" per call, because exit skips 'x' but still runs finally.
// VarArgumentsThroughCalls adds 4 per pass to 1, giving 13.
INSTANTIATE_TEST_SUITE_P(Cases, MachineFastPaths, ::testing::Values(
    FastPathCase{"ForTo", "s := 0; for i := 1 to 10 do s := s + i; Result := s * 100 + i", "Int64:5511"},
    FastPathCase{"ForDownto", "s := 0; for i := 10 downto -3 do s := s * 2 + i; Result := s", "Int64:"},
    FastPathCase{"ForNotEntered", "s := 7; for i := 5 to 4 do s := 0; Result := s * 100 + i", "Int64:705"},
    FastPathCase{"ForNegativeStep", "s := 0; for i := 9 to 1 step -2 do s := s + i; Result := s", "Int64:25"},
    FastPathCase{"ForRealStep", "s := 0; for i := 1 to 3 step 0.5 do s := s + i; Result := s", "Double:10"},
    FastPathCase{"ForBodyChangesCounter", "s := 0; for i := 1 to 20 do begin s := s + i; i := i + 2 end; Result := s",
                 "Int64:"},
    FastPathCase{"ForBodyChangesCounterToText",
                 "s := 0; for i := 1 to 3 do begin s := s + 1; if s = 2 then i := '2' end; Result := s", "Int64:3"},
    FastPathCase{"ForStopIsEvaluatedOnce", "n := 5; s := 0; for i := 1 to n do begin n := 1; s := s + 1 end; Result := s",
                 "Int64:5"},
    FastPathCase{"ForPastInt32", "s := 0; for i := 2147483645 to 2147483649 do s := s + 1; Result := i * 10 + s",
                 "Int64:21474836505"},
    FastPathCase{"ForToInt64Max",
                 "s := 0; for i := 9223372036854775805 to 9223372036854775807 do s := s + 1; Result := s", ""},
    FastPathCase{"NestedForLoops",
                 "s := 0; for i := 1 to 30 do for j := i downto 1 do s := s + i mod j; Result := s", "Int64:"},
    FastPathCase{"ElementsByLocalIndex",
                 "a := [0, 0, 0, 0, 0]; for i := 0 to 4 do a[i] := i * i; s := 0; for i := 0 to 4 do s := s + a[i]; "
                 "Result := s",
                 "Int64:30"},
    FastPathCase{"ElementStoreOutOfRange", "a := [1, 2]; i := 5; a[i] := 1", "RUNTIME ERROR"},
    FastPathCase{"ElementReadOutOfRange", "a := [1, 2]; i := 5; Result := a[i]", "RUNTIME ERROR"},
    FastPathCase{"ElementOfNonArray", "n := 3; i := 1; n[i] := 2", "RUNTIME ERROR"},
    FastPathCase{"CharacterByLocalIndex", "s := 'abc'; i := 2; s[i] := 'x'; Result := s + s[i]", "UnicodeString:'axcx'"},
    FastPathCase{"GlobalElementsByLocalIndex",
                 "var G;\r\nbegin G := [1, 2, 3]; i := 1; G[i] := 7; Result := G[i] + G[0] end.", "Int64:8"},
    FastPathCase{"RecursiveFunction",
                 "function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\r\n"
                 "Result := Fib(15)",
                 "Int64:610"},
    FastPathCase{"DeepRecursionPastTheInlineFrames",
                 "function Depth(N); begin if N = 0 then Result := 0 else Result := Depth(N - 1) + 1; end;\r\n"
                 "Result := Depth(700)",
                 "Int64:700"},
    FastPathCase{"EndlessRecursion", "procedure P; begin P; end;\r\nP", "RUNTIME ERROR"},
    FastPathCase{"ErrorThreeCallsDeep",
                 "function C(X); begin Result := 10 div X; end;\r\n"
                 "function B(X); begin Result := C(X) + 1; end;\r\n"
                 "function A(X); begin Result := B(X) + 1; end;\r\n"
                 "Result := A(0)",
                 "RUNTIME ERROR"},
    FastPathCase{"ExceptInCallerOfFailingCall",
                 "function C(X); begin Result := 10 div X; end;\r\n"
                 "function B(X); begin try Result := C(X) except Result := -1 end; end;\r\n"
                 "Result := B(0) + B(5)",
                 "Int64:1"},
    FastPathCase{"ExitInsideFinallyOfCallee",
                 "procedure P(var L); begin try L := L + 'a'; exit; L := L + 'x' finally L := L + 'f' end; end;\r\n"
                 "s := ''; P(s); P(s); Result := s",
                 "UnicodeString:'afaf'"},
    FastPathCase{"VarArgumentsThroughCalls",
                 "procedure Inc2(var X); begin X := X + 2; end;\r\n"
                 "procedure Twice(var Y); begin Inc2(Y); Inc2(Y); end;\r\n"
                 "n := 1; for i := 1 to 3 do Twice(n); Result := n",
                 "Int64:13"}),
    [](const ::testing::TestParamInfo<FastPathCase> &info) { return std::string(info.param.name); });

// A breakpoint on any instruction is hit as often as stepping reaches that instruction, and
// the run still gives its value: no combined handler runs past a breakpoint record.
TEST(MachineFastPaths, EveryInstructionCanCarryABreakpoint)
{
    PascalFixture f;
    ASSERT_EQ(f.compile("function Sq(N); begin Result := N * N; end;\r\n"
                        "a := [0, 0, 0, 0]; s := 0;\r\n"
                        "for i := 1 to 4 do for j := i downto 1 do begin s := s + Sq(j) mod 5; k := j - 1; a[k] := a[k] + s end;\r\n"
                        "while s < 40 do s := s + 3; Result := s * 1000 + a[0] + a[3]"),
              "");
    TatVirtualMachine &vm = *f.script.VirtualMachine();
    // The value of a plain run is what every later run must give.
    const std::string expected = PascalFixture::describe(vm.Execute());
    std::vector<TSimplifiedCode *> code;
    // The instructions are collected through Next before any breakpoint is inserted.
    for (TSimplifiedCode *c = f.script.FirstInstruction(); c; c = c->Next)
        code.push_back(c);

    // How often each instruction is reached, one instruction at a time.
    std::map<const TSimplifiedCode *, int> reached;
    // Counts the instruction about to run, so in stepping mode each entry records how often that
    // instruction is reached.
    vm.OnExecHook = [&](TatVirtualMachine &m) { ++reached[m.NextInstruction()]; };
    vm.SetCallExecHookEvent(true);
    EXPECT_EQ(PascalFixture::describe(vm.Execute()), expected);
    // With the hook off the fast paths run again, so the breakpoint runs below exercise them.
    vm.SetCallExecHookEvent(false);

    int checked = 0;
    for (TSimplifiedCode *c : code) {
        if (c->OpCode == inPrepare)
            continue; // its breakpoint goes to the next instruction
        SCOPED_TRACE(InstructionName(c->OpCode) ? u8(InstructionName(c->OpCode)) : "?");
        // Only one breakpoint exists at a time, removed at the end of the pass, so each count
        // concerns only its own instruction.
        TatScriptBreakPoint *bp = vm.BreakPoints().InsertNormalBreak(c);
        ASSERT_NE(bp, nullptr);
        EXPECT_EQ(PascalFixture::describe(vm.Execute()), expected);
        // A combined handler that ran past this instruction without visiting its record would show
        // fewer passes than stepping reached.
        EXPECT_EQ(bp->PassCount(), reached[c]);
        // Only instructions actually reached count toward the total checked below.
        checked += reached[c] > 0;
        vm.BreakPoints().RemoveBreakPoint(c);
    }
    // More than 30 reached instructions must have been checked, so the loop did real work.
    EXPECT_GT(checked, 30);
    EXPECT_EQ(PascalFixture::describe(vm.Execute()), expected) << "every record restored";
}

} // namespace
} // namespace tarn::test
