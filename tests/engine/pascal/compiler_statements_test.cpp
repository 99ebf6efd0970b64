// Statements: the instruction sequences they compile to and what they do when run.
#include "compiler_fixture.h"

namespace tarn::test {
namespace {

// One compile case: its name becomes the test name, and code is the expected listing, one
// instruction text per entry.
struct CodeCase {
    const char *name;
    const char *source;
    std::vector<std::string> code;
};

class PascalStatementCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PascalStatementCode, Instructions)
{
    PascalFixture f;
    // Both listings pass through joined, so they are compared as one value, and the source is
    // printed with any mismatch. In the listings below, break jumps past the loop (->6), while
    // continue and the loop's end go back to its test (->1). inTryExcept and inTryFinally carry
    // the handler's first entry and the entry after the statement, so an empty finally gives 3 3.
    EXPECT_EQ(joined(f.code(GetParam().source)), joined(GetParam().code)) << GetParam().source;
}

// Jump targets "->N" count listing entries from 0. The count after inPrepare equals the variable
// slots, with Result at 0, and each main ends by pushing Result and returning. In ForTo the start
// 1 is pushed and the limit 3 goes to the hidden slot #ForStop1. The step adds 1 to i and jumps
// back to "inStoreVar i@2" (entry 3), the same store that took the start. In Case the selector is
// copied to slot 2. An earlier label of a list jumps into its branch when equal (eq=1); the last
// label skips to the next test when unequal (eq=0).
INSTANTIATE_TEST_SUITE_P(Cases, PascalStatementCode, ::testing::Values(
    CodeCase{"IfWithoutElse", "a := 0; if a then b := 1",
             {"inPrepare ___MAIN___ 3", "inStoreVarInteger 1=0", "inPushVar a@1", "inJumpIfFalse ->5",
              "inStoreVarInteger 2=1", "inPushVar Result@0", "inRet"}},
    CodeCase{"IfWithElse", "a := 0; if a then b := 1 else b := 2",
             {"inPrepare ___MAIN___ 3", "inStoreVarInteger 1=0", "inPushVar a@1", "inJumpIfFalse ->6",
              "inStoreVarInteger 2=1", "inJump ->7", "inStoreVarInteger 2=2", "inPushVar Result@0", "inRet"}},
    CodeCase{"While", "a := 0; while a < 3 do a := a + 1",
             {"inPrepare ___MAIN___ 2", "inStoreVarInteger 1=0", "inPushVar a@1", "inPushInteger 3", "inOperLess",
              "inJumpIfFalse ->11", "inPushVar a@1", "inPushInteger 1", "inOperAdd", "inStoreVar a@1", "inJump ->2",
              "inPushVar Result@0", "inRet"}},
    CodeCase{"Repeat", "a := 0; repeat a := a + 1 until a >= 3",
             {"inPrepare ___MAIN___ 2", "inStoreVarInteger 1=0", "inPushVar a@1", "inPushInteger 1", "inOperAdd",
              "inStoreVar a@1", "inPushVar a@1", "inPushInteger 3", "inOperGE", "inJumpIfFalse ->2",
              "inPushVar Result@0", "inRet"}},
    CodeCase{"ForTo", "for i := 1 to 3 do s := i",
             {"inPrepare ___MAIN___ 4", "inPushInteger 1", "inStoreVarInteger 1=3", "inStoreVar i@2", "inPushVar i@2",
              "inPushVar #ForStop1@1", "inOperLE", "inJumpIfFalse ->13", "inCopyVar 2->3", "inPushInteger 1",
              "inPushVar i@2", "inOperAdd", "inJump ->3", "inPushVar Result@0", "inRet"}},
    CodeCase{"ForDownto", "for i := 3 downto 1 do begin end",
             {"inPrepare ___MAIN___ 3", "inPushInteger 3", "inStoreVarInteger 1=1", "inStoreVar i@2", "inPushVar i@2",
              "inPushVar #ForStop1@1", "inOperGE", "inJumpIfFalse ->12", "inPushInteger -1", "inPushVar i@2",
              "inOperAdd", "inJump ->3", "inPushVar Result@0", "inRet"}},
    CodeCase{"ForRealStep", "for i := 1 to 10 step 2.5 do begin end",
             {"inPrepare ___MAIN___ 3", "inPushInteger 1", "inStoreVarInteger 1=10", "inStoreVar i@2",
              "inPushVar i@2", "inPushVar #ForStop1@1", "inOperLE", "inJumpIfFalse ->12", "inPushDouble 2.5",
              "inPushVar i@2", "inOperAdd", "inJump ->3", "inPushVar Result@0", "inRet"}},
    CodeCase{"ForNegativeStep", "for i := 9 to 1 step -2 do begin end",
             {"inPrepare ___MAIN___ 3", "inPushInteger 9", "inStoreVarInteger 1=1", "inStoreVar i@2",
              "inPushVar i@2", "inPushVar #ForStop1@1", "inOperGE", "inJumpIfFalse ->12", "inPushInteger -2",
              "inPushVar i@2", "inOperAdd", "inJump ->3", "inPushVar Result@0", "inRet"}},
    CodeCase{"Case", "x := 2; case x of 1, 2: r := 'A'; 3: r := 'B'; else r := 'C' end",
             {"inPrepare ___MAIN___ 4", "inStoreVarInteger 1=2", "inCopyVar 1->2",
              "inPushInteger 1", "inVarTest 2 eq=1 ->7", "inPushInteger 2", "inVarTest 2 eq=0 ->9",
              "inStoreVarString 3='A'", "inJump ->14",
              "inPushInteger 3", "inVarTest 2 eq=0 ->13", "inStoreVarString 3='B'", "inJump ->14",
              "inStoreVarString 3='C'", "inPushVar Result@0", "inRet"}},
    CodeCase{"TryExcept", "try a := 1 except a := 2 end",
             {"inPrepare ___MAIN___ 2", "inTryExcept 3 4", "inStoreVarInteger 1=1", "inStoreVarInteger 1=2",
              "inPushVar Result@0", "inRet"}},
    CodeCase{"TryFinallyEmptyHandler", "try a := 1 finally end",
             {"inPrepare ___MAIN___ 2", "inTryFinally 3 3", "inStoreVarInteger 1=1", "inPushVar Result@0", "inRet"}},
    CodeCase{"BreakAndContinueTargets", "while true do begin break; continue end",
             {"inPrepare ___MAIN___ 1", "inPushConst 0", "inJumpIfFalse ->6", "inJump ->6", "inJump ->1",
              "inJump ->1", "inPushVar Result@0", "inRet"}},
    CodeCase{"AbortAndNothing", "nothing; abort",
             {"inPrepare ___MAIN___ 1", "inAbort", "inPushVar Result@0", "inRet"}}),
    [](const auto &info) { return std::string(info.param.name); });

// One run case: the source is run, and result is its Result value as the fixture describes it,
// with strings in quotes.
struct RunCase {
    const char *name;
    const char *source;
    const char *result;
};

class PascalStatementRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PascalStatementRun, Result)
{
    PascalFixture f;
    EXPECT_EQ(f.run(GetParam().source), GetParam().result) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(Cases, PascalStatementRun, ::testing::Values(
    RunCase{"ForToLeavesLimitPlusOne", "for i := 1 to 3 do begin end; Result := i", "4"},
    RunCase{"ForDowntoLeavesLimitMinusOne", "for i := 3 downto 1 do begin end; Result := i", "0"},
    RunCase{"ForStartPastLimitRunsNothing", "c := 0; for i := 5 to 3 do c := c + 1; Result := c * 100 + i", "5"},
    RunCase{"ForRealStep", "s := 0; for i := 1 to 10 step 2.5 do s := s + i; Result := s", "19"},
    RunCase{"ForNegativeStep", "s := 0; for i := 10 to 1 step -3 do s := s + i; Result := s", "22"},
    RunCase{"ForSignedExponentStep", "s := 0; for i := 0 to 300 step +1e2 do s := s + i; Result := s", "600"},
    RunCase{"ForLimitEvaluatedOnce",
            "n := 3; c := 0; for i := 1 to n do begin n := 10; c := c + 1 end; Result := c", "3"},
    RunCase{"BreakLeavesOnlyTheInnerLoop",
            "c := 0; for i := 1 to 3 do begin j := 0; while true do begin j := j + 1; if j = 2 then break end;"
            " c := c + j end; Result := c", "6"},
    RunCase{"ContinueInFor",
            "s := 0; for i := 1 to 5 do begin if i mod 2 = 0 then continue; s := s + i end; Result := s", "9"},
    RunCase{"RepeatBreakContinue",
            "i := 0; repeat i := i + 1; if i = 2 then continue; if i = 4 then break until i > 10; Result := i", "4"},
    RunCase{"While", "i := 0; s := 0; while i < 5 do begin i := i + 1; s := s + i end; Result := s", "15"},
    RunCase{"IfElseChain", "x := 5; if x > 9 then r := 'big' else if x > 3 then r := 'mid' else r := 'small'; Result := r",
            "'mid'"},
    RunCase{"CaseFirstList", "x := 2; case x of 1, 2: r := 'A'; 3: r := 'B'; else r := 'C' end; Result := r", "'A'"},
    RunCase{"CaseSecondBranch", "x := 3; case x of 1, 2: r := 'A'; 3: r := 'B'; else r := 'C' end; Result := r", "'B'"},
    RunCase{"CaseElse", "x := 7; case x of 1, 2: r := 'A'; 3: r := 'B'; else r := 'C' end; Result := r", "'C'"},
    RunCase{"CaseNoMatchNoElse", "r := 0; case 9 of 1: r := 1; 2: r := 2 end; Result := r", "0"},
    RunCase{"CaseStrings", "case 'b' of 'a': r := 1; 'b': r := 2 end; Result := r", "2"},
    RunCase{"NestedCase",
            "x := 1; y := 2; case x of 1: case y of 2: r := 12; else r := 10 end; else r := 0 end; Result := r", "12"},
    RunCase{"TryExceptCatches", "r := 0; try x := 1 div 0; r := 1 except r := 2 end; Result := r", "2"},
    RunCase{"TryFinallyRuns", "r := 0; try r := 1 finally r := r + 10 end; Result := r", "11"},
    RunCase{"BlocksNest", "begin begin r := 1 end; begin r := r + 1; end; Result := r end.", "2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PascalStatements, EveryStatementGetsItsOwnLabels)
{
    // Two loops of each kind in one routine: labels must not meet.
    PascalFixture f;
    // The nested for loops add 1 four times and the nested whiles add 10 four times, giving 44. A
    // label shared between two loops would change the count.
    EXPECT_EQ(f.run("s := 0;\r\n"
                    "for i := 1 to 2 do for j := 1 to 2 do s := s + 1;\r\n"
                    "k := 0; while k < 2 do begin k := k + 1; m := 0; while m < 2 do begin m := m + 1; s := s + 10 end end;\r\n"
                    "Result := s"),
              "44");
}

} // namespace
} // namespace tarn::test
