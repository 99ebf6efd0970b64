// Expressions, literals, name resolution and the errors of chains.
#include "compiler_fixture.h"

namespace tarn::test {
namespace {

// `name` becomes the gtest name of the instance, so it must be unique in its suite and hold only
// letters, digits and underscores.
struct CodeCase {
    const char *name;
    const char *expression;
    std::vector<std::string> code;
};

// The code of `x := <expression>` between the main routine's entry and the store into x,
// with a, b, c and x globals.
std::vector<std::string> expressionCode(PascalFixture &f, const std::string &expression)
{
    // `a`, `b` and `c` are declared first, so they take global slots 0, 1 and 2, which the
    // expected `A`, `B` and `C` lines name.
    const auto all = f.code("var a, b, c, x;\r\nbegin x := " + expression + " end.");
    // A listing shorter than five lines cannot hold the two entry lines and the three store lines.
    // It is returned whole so the mismatch shows in the comparison, instead of slicing an invalid
    // range.
    if (all.size() < 5) return all;
    return {all.begin() + 2, all.end() - 3};
}

class PascalExpressionCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PascalExpressionCode, Instructions)
{
    PascalFixture f;
    // Both sides are joined into one string, so a failure prints the whole listing, not just the
    // first differing line.
    EXPECT_EQ(joined(expressionCode(f, GetParam().expression)), joined(GetParam().code)) << GetParam().expression;
}

const std::string A = "inPushGlobalVar a@0", B = "inPushGlobalVar b@1", C = "inPushGlobalVar c@2";

// The code is postfix, so an operator's place shows how tightly it binds. In "a - b - c" the first
// `inOperSub` comes before C is pushed, which is left association. In "a shl 2 + 1" the shift is
// emitted before the add, so shl sits at the multiplying level.
INSTANTIATE_TEST_SUITE_P(Precedence, PascalExpressionCode, ::testing::Values(
    CodeCase{"MulBeforeAdd", "a + b * c", {A, B, C, "inOperMul", "inOperAdd"}},
    CodeCase{"SubLeftAssociative", "a - b - c", {A, B, "inOperSub", C, "inOperSub"}},
    CodeCase{"NotBindsToOperandOnly", "not a and b", {A, "inOperNot", B, "inOperAnd"}},
    CodeCase{"NegBindsToOperandOnly", "-a * b", {A, "inOperNeg", B, "inOperMul"}},
    CodeCase{"UnaryPlusEmitsNothing", "+a", {A}},
    CodeCase{"Parentheses", "a * (b + c)", {A, B, C, "inOperAdd", "inOperMul"}},
    CodeCase{"NegatedParentheses", "-(a + b)", {A, B, "inOperAdd", "inOperNeg"}},
    CodeCase{"ComparisonLast", "a = b + 1", {A, B, "inPushInteger 1", "inOperAdd", "inOperEqual"}},
    CodeCase{"PowerBeforeMul", "a ^ b * c", {A, B, "inOperExp", C, "inOperMul"}},
    CodeCase{"AndBeforeOr", "a or b and c", {A, B, C, "inOperAnd", "inOperOr"}},
    CodeCase{"XorOrSameLevel", "a xor b or c", {A, B, "inOperXor", C, "inOperOr"}},
    CodeCase{"ShiftLevelOfMul", "a shl 2 + 1", {A, "inPushInteger 2", "inOperShl", "inPushInteger 1", "inOperAdd"}},
    CodeCase{"DivModLeft", "a div b mod c", {A, B, "inOperDiv", C, "inOperMod"}},
    CodeCase{"IsOperator", "a is b", {A, B, "inOperIs"}},
    CodeCase{"AllComparisons", "(a <> b) = (a >= b) <= c",
             {A, B, "inOperNE", A, B, "inOperGE", "inOperEqual", C, "inOperLE"}},
    CodeCase{"LessGreaterSlash", "a < b / c", {A, B, C, "inOperSlash", "inOperLess"}},
    CodeCase{"NotOfComparison", "not (a > b)", {A, B, "inOperGreater", "inOperNot"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A sign in front of a numeric literal is folded into the pushed value ("-5" pushes -5 with no
// `inOperNeg`), unlike "-a" in the precedence cases. Hex values keep their low 32 bits,
// sign-extended: $FFFFFFFF gives -1, and $100000000, whose last eight digits are zeros, gives 0.
// "'it''s'#13#$0A'!'" yields it's, CR, LF and ! in one string.
INSTANTIATE_TEST_SUITE_P(Literals, PascalExpressionCode, ::testing::Values(
    CodeCase{"Integer", "5 + 0", {"inPushInteger 5", "inPushInteger 0", "inOperAdd"}},
    CodeCase{"SignedInteger", "-5 + +7", {"inPushInteger -5", "inPushInteger 7", "inOperAdd"}},
    CodeCase{"Int64Max", "9223372036854775807 + 0", {"inPushInteger 9223372036854775807", "inPushInteger 0", "inOperAdd"}},
    CodeCase{"Real", "2.5 + 1e3", {"inPushDouble 2.5", "inPushDouble 1000", "inOperAdd"}},
    CodeCase{"SignedExponent", "-2.5e-3 + 0", {"inPushDouble -0.0025", "inPushInteger 0", "inOperAdd"}},
    CodeCase{"Hex", "$FF + $ff", {"inPushInteger 255", "inPushInteger 255", "inOperAdd"}},
    CodeCase{"HexSignExtended", "$FFFFFFFF + $100000000", {"inPushInteger -1", "inPushInteger 0", "inOperAdd"}},
    CodeCase{"StringParts", "'it''s'#13#$0A'!' + #65#66",
             {"inPushString 'it's\r\n!'", "inPushString 'AB'", "inOperAdd"}},
    // A string keeps every comment opener it holds; outside strings comments are left out,
    // also between the characters of one literal.
    CodeCase{"StringHoldsJson", "'{\"id\":1}' + '}'", {"inPushString '{\"id\":1}'", "inPushString '}'", "inOperAdd"}},
    CodeCase{"StringHoldsUrl", "'http://host/p' + ''", {"inPushString 'http://host/p'", "inPushString ''", "inOperAdd"}},
    CodeCase{"StringHoldsParenStar", "'a(*b*)c' + '(*'", {"inPushString 'a(*b*)c'", "inPushString '(*'", "inOperAdd"}},
    CodeCase{"StringHoldsDirective", "'{$FORM x, y}' + '{$'", {"inPushString '{$FORM x, y}'", "inPushString '{$'", "inOperAdd"}},
    CodeCase{"StringBeforeComment", "'ab'{c}+'d'(*e*)+#65//f\r\n", {"inPushString 'ab'", "inPushString 'd'", "inOperAdd",
             "inPushString 'A'", "inOperAdd"}},
    CodeCase{"QuotesAndOpenersMixed", "'it''s {'#13'//'", {"inPushString 'it's {\r//'"}},
    CodeCase{"CommentInsideCharCode", "#6{x}5 + #$4(*x*)2", {"inPushString 'A'", "inPushString 'B'", "inOperAdd"}},
    CodeCase{"CommentInsideNumbers", "1{x}2 + 2.{x}5 + $F{x}F", {"inPushInteger 12", "inPushDouble 2.5", "inOperAdd",
             "inPushInteger 255", "inOperAdd"}},
    CodeCase{"HexOf16DigitsKeepsTheLastEight", "$FFFFFFFFFFFFFFFF + $0000000000000000FF",
             {"inPushInteger -1", "inPushInteger 255", "inOperAdd"}},
    CodeCase{"LastCharacterCodes", "#65535#$FFFF + ''", {"inPushString '\uFFFF\uFFFF'", "inPushString ''", "inOperAdd"}},
    CodeCase{"Vector", "[1, 'a', [b]]", {"inPushInteger 1", "inPushString 'a'", B, "inArrayOf 1", "inArrayOf 3"}},
    CodeCase{"EmptyVector", "[]", {"inArrayOf 0"}},
    CodeCase{"BuiltInValues", "[True, false, NULL, Unassigned, nil]",
             {"inPushConst 0", "inPushConst 1", "inPushConst 2", "inPushConst 3", "inPushConst 4", "inArrayOf 5"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A store right after a single push is merged into one instruction: "x := 5" becomes
// `inStoreVarInteger 1=5`. "z := x + 1" ends with an operator, so it keeps a separate
// `inStoreVar`. The slots 1 to 6 follow the order of first assignment. `nil` stores constant 4,
// the same index `BuiltInValues` pushes for it.
TEST(PascalExpressions, StoresMergeWithTheLastPush)
{
    PascalFixture f;
    const auto code = f.code("x := 5; y := x; s := 'ab'; d := 1.5; n := nil; z := x + 1");
    EXPECT_EQ(joined({code.begin() + 1, code.end() - 2}), joined({
        "inStoreVarInteger 1=5",
        "inCopyVar 1->2",
        "inStoreVarString 3='ab'",
        "inStoreVarDouble 4=1.5",
        "inStoreVarConst 5='NIL' 4",
        "inPushVar x@1",
        "inPushInteger 1",
        "inOperAdd",
        "inStoreVar z@6",
    }));
}

TEST(PascalExpressions, ShortCircuitNeedsTheOption)
{
    // Without a scripter asking for it, both operands are always evaluated.
    PascalFixture f;
    // With no scripter option set, "a or b" pushes both operands and ends with a plain `inOperOr`,
    // with no jump past `b`.
    EXPECT_EQ(joined(expressionCode(f, "a or b")), joined({A, B, "inOperOr"}));
}

struct ValueCase {
    const char *name;
    const char *source;
    const char *result;
};

class PascalExpressionValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PascalExpressionValue, Runs)
{
    PascalFixture f;
    // `run` returns the result as text: strings come back quoted, as in "'abC'", and Boolean and
    // null values by name.
    EXPECT_EQ(f.run(GetParam().source), GetParam().result) << GetParam().source;
}

// Each case ends in a hand-checkable number. In "7 div 2 * 10 + 7 mod 3", 7 div 2 = 3, times 10 =
// 30, and 7 mod 3 = 1, which gives 31. In `LocalHidesGlobal`, F returns its local n = 2, so 2 * 10
// plus the global n = 1 gives 21.
INSTANTIATE_TEST_SUITE_P(Cases, PascalExpressionValue, ::testing::Values(
    ValueCase{"Precedence", "Result := 1 + 2 * 3", "7"},
    ValueCase{"Parentheses", "Result := (1 + 2) * 3", "9"},
    ValueCase{"LeftAssociation", "Result := 10 - 3 - 2", "5"},
    ValueCase{"DivMod", "Result := 7 div 2 * 10 + 7 mod 3", "31"},
    ValueCase{"Power", "Result := 2 ^ 10", "1024"},
    ValueCase{"Slash", "Result := 10 / 4", "2.5"},
    ValueCase{"StringJoin", "Result := 'a' + 'b' + #67", "'abC'"},
    ValueCase{"OpenersInStrings", "Result := '{' + '(*' + '//' + '{$'", "'{(*//{$'"},
    ValueCase{"CommentInsideRoutineName",
              "function Tw{x}ice(v); begin Result := v * 2 end;\r\nbegin Result := Tw(*y*)ice(4) end.", "8"},
    ValueCase{"CommentInsideKeyword", "begin Result := 3 e{x}nd.", "3"},
    ValueCase{"NotOfComparison", "Result := not (1 > 2)", "True"},
    ValueCase{"Negation", "x := 4; Result := -(x + 1) * 2", "-10"},
    ValueCase{"Shift", "Result := $10 shl 2", "64"},
    ValueCase{"ArrayElement", "x := [10, 20, 30]; Result := x[1]", "20"},
    ValueCase{"ArrayElementStore", "x := [1, 2]; x[0] := 5; Result := x[0] + x[1]", "7"},
    ValueCase{"NullConstant", "x := Null; Result := x", "Null"},
    ValueCase{"NilIsByteZero", "Result := nil", "0"},
    ValueCase{"ImplicitLocal", "x := 1; Result := x + 1", "2"},
    ValueCase{"LocalHidesGlobal",
              "var n;\r\nfunction F: Integer; var n; begin n := 2; Result := n end;\r\n"
              "begin n := 1; Result := F * 10 + n end.", "21"},
    ValueCase{"GlobalSeenFromRoutine",
              "var n;\r\nfunction F: Integer; begin Result := n * 2 end;\r\nbegin n := 4; Result := F end.", "8"},
    ValueCase{"CallWithEmptyParentheses",
              "function F: Integer; begin Result := 3 end;\r\nbegin Result := F() + F end.", "6"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ErrorCase {
    const char *name;
    const char *source;
    const char *error;
};

class PascalExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PascalExpressionErrors, MessageAndPosition)
{
    PascalFixture f;
    // `compile` returns the message followed by "Source position: row,col", with rows counted per
    // CR LF line from 1.
    EXPECT_EQ(f.compile(GetParam().source), GetParam().error) << GetParam().source;
}

// For the literal errors the column is that of the literal's last character: "x := " is 5
// characters, so the 20-digit number ends at 25, and "'a'#65536" ends at 14. #65536 is one past
// the code #65535 that `LastCharacterCodes` accepts.
INSTANTIATE_TEST_SUITE_P(Cases, PascalExpressionErrors, ::testing::Values(
    ErrorCase{"ReadUndeclared", "Result := y", "Unknown identifier or variable is not declared: 'y'.\r\nSource position: 1,11"},
    ErrorCase{"UnknownRoutine", "Foo(1)", "Unknown method or routine: 'Foo'.\r\nSource position: 1,6"},
    ErrorCase{"MemberOfPlainValue", "x := 1;\r\nx.y := 2",
              "Object required to access member: 'y'.\r\nSource position: 2,5"},
    ErrorCase{"MethodOfPlainValue", "x := 1;\r\nx.y(1)",
              "Object required to access member method: 'y'.\r\nSource position: 2,6"},
    ErrorCase{"VariableCalled", "x := 1;\r\nx", "Variable 'x' cannot be called as a function or routine.\r\nSource position: 2,1"},
    ErrorCase{"TooFewArguments", "procedure P(a); begin end;\r\nP",
              "Not enough actual parameters for subroutine 'P'. Expected 1 parameters.\r\nSource position: 2,1"},
    ErrorCase{"TooManyArguments", "procedure P; begin end;\r\nP(1, 2)",
              "Too many parameters for subroutine 'P'. Expected 0 parameters.\r\nSource position: 2,7"},
    ErrorCase{"VarParameterNeedsVariable", "procedure P(a; var b); begin end;\r\nx := 1;\r\nP(x, x + 1)",
              "Subroutine 'P' expects variable reference.\r\nSource position: 3,6"},
    ErrorCase{"AssignToRoutineCall", "function F(a): Integer; begin end;\r\nF(1) := 2",
              "Assign to routine 'F' is not allowed.\r\nSource position: 2,6"},
    ErrorCase{"IndexedCall", "function F: Integer; begin end;\r\nx := F[1]",
              "Call indexation as an array is not supported.\r\nSource position: 2,9"},
    ErrorCase{"BreakOutsideLoop", "x := 1;\r\nbreak", "BREAK allowed only inside FOR, WHILE or REPEAT.\r\nSource position: 2,5"},
    ErrorCase{"ContinueOutsideLoop", "continue", "CONTINUE allowed only inside FOR, WHILE or REPEAT.\r\nSource position: 1,8"},
    ErrorCase{"IntegerOutOfRange", "x := 99999999999999999999",
              "'99999999999999999999' is not a valid integer value.\r\nSource position: 1,25"},
    ErrorCase{"HexOutOfRange", "x := $FFFFFFFFFFFFFFFFF",
              "'$FFFFFFFFFFFFFFFFF' is not a valid integer value.\r\nSource position: 1,23"},
    ErrorCase{"CharacterCodeOutOfRange", "x := 'a'#65536",
              "'#65536' is not a valid character code.\r\nSource position: 1,14"},
    ErrorCase{"HexCharacterCodeOutOfRange", "x := #$10041",
              "'#$10041' is not a valid character code.\r\nSource position: 1,12"},
    ErrorCase{"CharacterCodeBeyond64Bits", "x := #99999999999999999999",
              "'#99999999999999999999' is not a valid character code.\r\nSource position: 1,26"},
    ErrorCase{"CastWithoutObject", "x := 1;\r\ny := x as TFoo", "Object required to cast to 'TFoo'.\r\nSource position: 2,14"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarn::test
