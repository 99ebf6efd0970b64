// Program layout, declarations and routines.
#include "compiler_fixture.h"

namespace tarn::test {
namespace {

TEST(PascalProgram, StatementsOnlyScriptIsTheMainRoutine)
{
    PascalFixture f;
    // Result is local 0 and the implicit x local 1. The entry's operand is 2 here and 1 when only
    // Result exists.
    EXPECT_EQ(joined(f.code("x := 5")), joined({
        "inPrepare ___MAIN___ 2",
        "inStoreVarInteger 1=5",
        "inPushVar Result@0",
        "inRet",
    }));
    EXPECT_EQ(joined(f.code("")), joined({"inPrepare ___MAIN___ 1", "inPushVar Result@0", "inRet"}));
    // An empty text and an empty begin-end block give the same main routine.
    EXPECT_EQ(joined(f.code("begin end.")), joined({"inPrepare ___MAIN___ 1", "inPushVar Result@0", "inRet"}));
}

TEST(PascalProgram, GlobalsRoutinesAndMainInOrder)
{
    PascalFixture f;
    // inJump ->11 at index 1 skips the bodies of P and F and lands on the main entry at index 11.
    // inCall F ->4 targets F's entry at index 4. The procedure P has no Result, so its entry
    // counts 0 locals.
    EXPECT_EQ(joined(f.code("var g;\r\n"
                            "procedure P(a; var b; c); begin end;\r\n"
                            "function F(x): Integer; begin Result := x * 2 end;\r\n"
                            "begin g := F(3) end.")),
              joined({
                  "inGlobalPrepare 1",
                  "inJump ->11",
                  "inPrepare P 0",
                  "inRet",
                  "inPrepare F 1",
                  "inPushVar x@-1",
                  "inPushInteger 2",
                  "inOperMul",
                  "inStoreVar Result@0",
                  "inPushVar Result@0",
                  "inRet",
                  "inPrepare ___MAIN___ 1",
                  "inPushInteger 3",
                  "inCall F ->4 args 1",
                  "inPushOutput",
                  "inStoreGlobalVar g@0",
                  "inPushVar Result@0",
                  "inRet",
              }));
    const TatScriptInfo &info = f.script.ScriptInfo();
    ASSERT_EQ(info.Routines().Count(), 3);
    // Routine names are found regardless of case: "p" finds P.
    const TatRoutineInfo *p = info.RoutineByName(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsFunction());
    EXPECT_EQ(p->ArgCount(), 3);
    // Only b, the second parameter, is declared var, which sets bit 1 and gives mask 2.
    EXPECT_EQ(p->ByRefArgMask(), 2);
    // Parameters are numbered back from the last one: c is -1, so a, the first of three, is -3.
    EXPECT_EQ(p->VariableByName(u"a")->VarIndex(), -3);
    EXPECT_EQ(p->VariableByName(u"c")->VarIndex(), -1);
    const TatRoutineInfo *fn = info.RoutineByName(u"F");
    EXPECT_TRUE(fn->IsFunction());
    EXPECT_EQ(fn->ResultIndex(), 0);
    EXPECT_EQ(u8(fn->ResultTypeDecl()), "Integer");
    EXPECT_EQ(fn->VariableByName(u"Result")->SystemType(), 0);
    EXPECT_EQ(info.MainRoutine(), info.RoutineByName(u"___MAIN___"));
    ASSERT_EQ(info.Globals().Count(), 1);
    EXPECT_TRUE(info.Globals()[0]->Global());
}

TEST(PascalProgram, GlobalPrepareCountsConstantsAndVariables)
{
    PascalFixture f;
    const auto code = f.code("const A = 1; B = 2;\r\nvar x, y: Integer; z;\r\nbegin end.");
    ASSERT_GE(code.size(), 3u);
    // Five global slots: the constants A and B plus the variables x, y and z, with A stored first
    // in slot 0.
    EXPECT_EQ(code[0], "inGlobalPrepare 5");
    // Constants of the global section are stored by the global initialization code.
    EXPECT_EQ(code[1], "inPushInteger 1");
    EXPECT_EQ(code[2], "inStoreGlobalVar A@0");
    EXPECT_EQ(f.script.ScriptInfo().Globals().FindByName(u"A")->Modifier(), moConst);
    EXPECT_EQ(u8(f.script.ScriptInfo().Globals().FindByName(u"y")->TypeDecl()), "Integer");
}

struct RunCase {
    const char *name;
    const char *source;
    const char *result;
};

class PascalProgramRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PascalProgramRun, MainBlockResult)
{
    PascalFixture f;
    // run yields the described value or a prefixed error text, so a failing case prints the actual
    // outcome next to the expected one.
    EXPECT_EQ(f.run(GetParam().source), GetParam().result) << GetParam().source;
}

// Recursion gives Fact(5) = 5*4*3*2*1 = 120. In RoutineLocalsAreSeparate, F's own x holds 10 while
// the global x holds 1, so the result is 11. ValueParameterIsACopy leaves x at 1, while the var
// form writes 3 back.
INSTANTIATE_TEST_SUITE_P(Cases, PascalProgramRun, ::testing::Values(
    RunCase{"ProgramHeader", "program Demo;\r\nbegin Result := 1 end.", "1"},
    RunCase{"GlobalConstantComputedAtRun", "const C = 2 * 3;\r\nbegin Result := C end.", "6"},
    RunCase{"LocalConstant", "const C = 'ab';\r\nResult := C + 'c'", "'abc'"},
    RunCase{"Recursion",
            "function Fact(n): Integer;\r\nbegin if n <= 1 then Result := 1 else Result := n * Fact(n - 1) end;\r\n"
            "begin Result := Fact(5) end.", "120"},
    RunCase{"VarParameterWritesThrough",
            "procedure Inc2(var v); begin v := v + 2 end;\r\nvar x;\r\nbegin x := 1; Inc2(x); Result := x end.", "3"},
    RunCase{"ValueParameterIsACopy",
            "procedure Inc2(v); begin v := v + 2 end;\r\nvar x;\r\nbegin x := 1; Inc2(x); Result := x end.", "1"},
    RunCase{"GlobalByReference",
            "var g;\r\nprocedure Set5(var v); begin v := 5 end;\r\nbegin Set5(g); Result := g end.", "5"},
    RunCase{"ForwardDeclaration",
            "procedure A(x); forward;\r\nfunction B: Integer; begin Result := 0; A(Result) end;\r\n"
            "procedure A(x); begin end;\r\nbegin Result := B + 7 end.", "7"},
    RunCase{"ExitLeavesTheRoutine",
            "function F: Integer; begin Result := 1; exit; Result := 2 end;\r\nbegin Result := F end.", "1"},
    RunCase{"ExitInMain", "Result := 1; Exit; Result := 2", "1"},
    RunCase{"RoutineLocalsAreSeparate",
            "function F: Integer; var x; begin x := 10; Result := x end;\r\nvar x;\r\nbegin x := 1; Result := F + x end.",
            "11"}),
    [](const auto &info) { return std::string(info.param.name); });

// Each test file defines ErrorCase inside its own anonymous namespace, so the two definitions do
// not clash.
struct ErrorCase {
    const char *name;
    const char *source;
    const char *error;
};

class PascalProgramErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PascalProgramErrors, MessageAndPosition)
{
    PascalFixture f;
    // Unlike the host error cases, the full message including the source position is compared.
    EXPECT_EQ(f.compile(GetParam().source), GetParam().error) << GetParam().source;
}

// Positions read as row,column; e.g. "x := ;" fails at 1,6, the semicolon's column.
INSTANTIATE_TEST_SUITE_P(Cases, PascalProgramErrors, ::testing::Values(
    ErrorCase{"SyntaxError", "x := ;", "Syntax error.\r\nSource position: 1,6"},
    // Past a line's last character the column stays on it; at the end of the text the row
    // after the last line is given, column 1.
    ErrorCase{"SyntaxErrorAtLineEnd", "x := 1 +;\r\ny := 2", "Syntax error.\r\nSource position: 1,9"},
    ErrorCase{"CallErrorAtLineEnd", "x := 1;\r\nFoo(x)\r\ny := 2", "Unknown method or routine: 'Foo'.\r\nSource position: 2,6"},
    ErrorCase{"MissingEndAtEndOfText", "begin\r\n  x := 1;", "Syntax error.\r\nSource position: 3,1"},
    ErrorCase{"OpenParenthesisAtEndOfText", "x := (1 +\r\n2", "Syntax error.\r\nSource position: 3,1"},
    ErrorCase{"SecondForward", "procedure A; forward;\r\nprocedure A; forward;",
              "Illegal redeclaration of routine 'A'.\r\nSource position: 2,12"},
    ErrorCase{"SecondBody", "procedure A; begin end;\r\nprocedure A; begin end;",
              "Illegal reimplementation of routine 'A'.\r\nUse forward clause for prototyping.\r\nSource position: 2,12"},
    ErrorCase{"ImplementationDiffers", "procedure A(x: Integer); forward;\r\nprocedure A(y: Integer); begin end;",
              "Implementation of routine 'A' differs from previous declaration.\r\nSource position: 2,14"},
    ErrorCase{"ImplementationHasMoreArguments", "procedure A(x); forward;\r\nprocedure A(x, y); begin end;",
              "Implementation of routine 'A' differs from previous declaration.\r\nSource position: 2,18"},
    ErrorCase{"ForwardNeverImplemented", "procedure A; forward;\r\nbegin A end.",
              "Unknown method ou subroutine: 'A'.\r\nSource position: 2,9"},
    ErrorCase{"GlobalRedeclared", "var x; var x;", "Redeclaration of global identifier 'x'.\r\nSource position: 1,13"},
    ErrorCase{"LocalRedeclared", "procedure P; var a; var a; begin end;",
              "Redeclaration of identifier 'a'.\r\nSource position: 1,26"},
    ErrorCase{"AssignToConstant", "const C = 1;\r\nC := 2", "Cannot assign a value to constant 'C'.\r\nSource position: 2,3"},
    ErrorCase{"ClassDirectiveWithoutName", "{$CLASS }\r\nbegin end.",
              "Invalid CLASS directive syntax. Correct syntax is \"$CLASS CLASSNAME\".\r\nSource position: 1,1"},
    ErrorCase{"FormDirectiveWithoutFile", "{$FORM TForm1}\r\nbegin end.",
              "Invalid FORM directive syntax. Correct syntax is: \"$FORM CLASSNAME, FILENAME\".\r\nSource position: 1,1"},
    ErrorCase{"UsesWithoutScripter", "uses Foo;",
              "Library 'Foo' cannot be loaded: the script has no scripter.\r\nSource position: 1,9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PascalProgram, Directives)
{
    PascalFixture f;
    // A CLASS directive sets the script's class name and switches its behavior to sbClass.
    EXPECT_EQ(f.compile("{$CLASS TMyThing}\r\nbegin end."), "");
    EXPECT_EQ(u8(f.script.ScriptInfo().ScriptClassName()), "TMyThing");
    EXPECT_EQ(f.script.ScriptInfo().Behavior(), sbClass);
    // The directive name is matched without regard to case, and spaces around the comma are
    // accepted.
    EXPECT_EQ(f.compile("{$form TForm1 , unit1.ui }\r\nbegin end."), "");
    EXPECT_EQ(u8(f.script.ScriptInfo().ScriptClassName()), "TForm1");
    EXPECT_EQ(f.script.ScriptInfo().Behavior(), sbForm);
    // Ordinary comments leave the script as it is.
    EXPECT_EQ(f.compile("{ $CLASS x } (* {$CLASS y} *)\r\nbegin end."), "");
    EXPECT_EQ(f.script.ScriptInfo().Behavior(), sbNormal);
    // So does a directive's text inside a string, and the string keeps it.
    EXPECT_EQ(f.run("Result := '{$CLASS TMyThing}' + '{$FORM TForm1, unit1.ui}'"),
              "'{$CLASS TMyThing}{$FORM TForm1, unit1.ui}'");
    EXPECT_EQ(f.script.ScriptInfo().Behavior(), sbNormal);
}

TEST(PascalProgram, SilentCompilationReportsNothingAndLeavesTheScriptUncompiled)
{
    PascalFixture f;
    // The source holds several compile errors, such as the second body of A and the call of the
    // unknown Nope, which silent compilation passes over.
    f.setSource("procedure A; begin x := y; Nope(1) end;\r\nprocedure A; begin end;\r\nprocedure B(v); begin end;\r\nx := y");
    // Silent compilation throws nothing, marks the script silently compiled and leaves Compiled
    // false.
    EXPECT_NO_THROW(f.script.SilentCompile());
    EXPECT_FALSE(f.script.Compiled());
    EXPECT_TRUE(f.script.SilentCompiled());
    // The info is gathered past the errors.
    ASSERT_NE(f.script.ScriptInfo().RoutineByName(u"B"), nullptr);
    EXPECT_EQ(f.script.ScriptInfo().RoutineByName(u"B")->ArgCount(), 1);
    // A main routine is still recorded although the source has errors.
    EXPECT_NE(f.script.ScriptInfo().MainRoutine(), nullptr);
    // The next run compiles again and reports the error.
    EXPECT_THROW(f.script.VirtualMachine()->Execute(), EatCompileError);
}

TEST(PascalProgram, WatchEvaluationSource)
{
    PascalFixture f;
    // The expression is wrapped in a small program whose main block assigns it to a variable named
    // by the first argument.
    EXPECT_EQ(u8(f.script.WatchEvaluationSource(u"W", u"a + 1")),
              "procedure ____Dummy; begin end;\r\nvar W;\r\nbegin\r\n  W := a + 1;\r\nend;");
}

} // namespace
} // namespace tarn::test
