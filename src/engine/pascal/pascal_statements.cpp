// Statements: every label a statement uses carries the statement's number, so the names are
// unique within a script; the numbers and loop kind of enclosing statements wait on stContext.
#include "engine/pascal/pascal_script.h"

#include "engine/pascal/pascal_tree.h"
#include "engine/runtime/errors.h"

#include <cmath>

namespace tarn {

using namespace pascal_tree;

namespace {

UString Num(int n) { return IntToUStr(n); }

} // namespace

// ---------------------------------------------------------------------------------------
// for v := a to b [step s] do ... / for v := a downto b do ...

void TatPascalScript::ForBefore(TNoTerminalNode *)
{
    // Saves the enclosing for's number and loop kind on stContext, and ForAfter pops them in
    // reverse order. The pre-increment makes for numbers start at 1.
    PushElement(stContext, Variant(std::int32_t(FCurrentFor)));
    PushElement(stContext, Variant(std::int32_t(FCurrentLoop)));
    FCurrentFor = ++FForCount;
    FCurrentLoop = lsFor;
}

// Runs with the start and stop values on the stack, stop on top. The stop is stored once in
// #ForStopN. @ForLoopN is defined before the store to the loop variable, so the start value on the
// first pass and the sum jumped back from ForAfter both reach the variable through the same store.
void TatPascalScript::ForControlAfter(TNoTerminalNode *n)
{
    const UString N = Num(FCurrentFor);
    TatVariableInfo *stop = CurrentRoutine()->DeclareVariable(u"#ForStop" + N, ScanningPosition(), -1, moNone);
    EmitStoreVariable(*stop, false);
    DefineLabel(u"@ForLoop" + N);

    const UString name = PopString(stIdentifierList);
    TatVariableInfo *v = FindVariable(name);
    if (!v)
        v = DeclareVariable(name, -1, -1, false, moNone); // only after an error of a silent compile
    // A var parameter (moVar) used as the loop variable is stored through its reference with
    // inStoreVarRef, and a global uses its own opcode.
    TSimplifiedCode *store = Emit(v->Global() ? inStoreGlobalVar : v->Modifier() == moVar ? inStoreVarRef : inStoreVar);
    store->vInteger = v->VarIndex();
    store->vString = v->VarName();

    // Name, index and globality wait on stContext under the step, so ForAfter can rebuild the push
    // of the variable.
    PushElement(stContext, Variant(v->VarName()));
    PushElement(stContext, Variant(std::int32_t(v->VarIndex())));
    PushElement(stContext, Variant(v->Global()));

    TSimplifiedCode *push = Emit(v->Global() ? inPushGlobalVar : inPushVar);
    push->vInteger = v->VarIndex();
    push->vString = v->VarName();
    TSimplifiedCode *pushStop = Emit(inPushVar);
    pushStop->vInteger = stop->VarIndex();
    pushStop->vString = stop->VarName();

    // With a step literal the <step> node, walked next, supplies the step and the test.
    const bool downto = n->NoTerminalIndex() == prForDowntoControl;
    // downto always uses -1, and a to loop without a step node uses 1. Either way a step is pushed
    // now, so ForAfter finds one on top of stContext.
    if (downto || !ChildOf(n->ParentNode(), prStep)) {
        const double step = downto ? -1.0 : 1.0;
        PushElement(stContext, Variant(step));
        EmitForTest(step);
    }
}

// On an invalid literal the error is reported but 0 is still pushed, which keeps stContext
// balanced for ForAfter. A step of 0 gets the ascending test.
void TatPascalScript::StepAfter(TNoTerminalNode *n)
{
    const UString text = TokenOf(n);
    double step = 0;
    if (!ParseNumber(text, step))
        CompileError(FormatMessage(u"'%s' is not a valid floating point value", {text}), ScanningPosition());
    PushElement(stContext, Variant(step));
    EmitForTest(step);
}

void TatPascalScript::EmitForTest(double step)
{
    // A negative step continues while the variable is at least the stop, and any other step while
    // it is at most the stop. For i := 5 downto 1 the test is i >= 1, so the loop leaves to
    // @EndForN once i is 0.
    Emit(step < 0 ? inOperGE : inOperLE);
    Emit(inJumpIfFalse);
    ReferenceLabel(u"@EndFor" + Num(FCurrentFor));
}

// Pushes the step and the variable, adds them and jumps back to @ForLoopN, where the sum is stored
// and tested again. @EndForN follows the back jump.
void TatPascalScript::ForAfter(TNoTerminalNode *)
{
    const UString N = Num(FCurrentFor);
    DefineLabel(u"@ForStep" + N);
    const double step = PopFloat(stContext);
    // An integral step such as 2.0 is emitted as the integer 2, and a fractional one such as 0.5
    // as a double.
    if (step != std::trunc(step)) {
        Emit(inPushDouble)->vDouble = step;
    } else {
        Emit(inPushInteger)->vInt64 = std::int64_t(step);
    }
    const bool global = PopBoolean(stContext);
    const std::int32_t index = PopInteger(stContext);
    const UString name = PopString(stContext);
    TSimplifiedCode *push = Emit(global ? inPushGlobalVar : inPushVar);
    push->vInteger = index;
    push->vString = name;
    Emit(inOperAdd);
    Emit(inJump);
    ReferenceLabel(u"@ForLoop" + N);
    DefineLabel(u"@EndFor" + N);
    // Restores the enclosing loop's kind and then its number, the reverse of ForBefore's pushes.
    FCurrentLoop = TLoopStatement(PopInteger(stContext));
    FCurrentFor = PopInteger(stContext);
}

// ---------------------------------------------------------------------------------------
// while c do ...

void TatPascalScript::WhileBefore(TNoTerminalNode *)
{
    PushElement(stContext, Variant(std::int32_t(FCurrentWhile)));
    PushElement(stContext, Variant(std::int32_t(FCurrentLoop)));
    // The post-increment makes while numbers start at 0, unlike for and repeat, but they stay
    // unique. @WhileLoopN precedes the condition, so each back jump evaluates it again.
    FCurrentWhile = FWhileCount++;
    FCurrentLoop = lsWhile;
    DefineLabel(u"@WhileLoop" + Num(FCurrentWhile));
}

void TatPascalScript::WhileControlAfter(TNoTerminalNode *)
{
    Emit(inJumpIfFalse);
    ReferenceLabel(u"@EndWhile" + Num(FCurrentWhile));
}

void TatPascalScript::WhileAfter(TNoTerminalNode *)
{
    Emit(inJump);
    ReferenceLabel(u"@WhileLoop" + Num(FCurrentWhile));
    // The exit label follows the back jump, so a false condition skips it.
    DefineLabel(u"@EndWhile" + Num(FCurrentWhile));
    FCurrentLoop = TLoopStatement(PopInteger(stContext));
    FCurrentWhile = PopInteger(stContext);
}

// ---------------------------------------------------------------------------------------
// repeat ... until c

void TatPascalScript::RepeatBefore(TNoTerminalNode *)
{
    PushElement(stContext, Variant(std::int32_t(FCurrentRepeat)));
    PushElement(stContext, Variant(std::int32_t(FCurrentLoop)));
    FCurrentRepeat = ++FRepeatCount;
    FCurrentLoop = lsRepeat;
    DefineLabel(u"@RepeatLoop" + Num(FCurrentRepeat));
}

void TatPascalScript::UntilBefore(TNoTerminalNode *)
{
    DefineLabel(u"@RepeatTest" + Num(FCurrentRepeat));
}

void TatPascalScript::UntilAfter(TNoTerminalNode *)
{
    // A false until condition jumps back to the body, so the loop ends when the condition is true.
    Emit(inJumpIfFalse);
    ReferenceLabel(u"@RepeatLoop" + Num(FCurrentRepeat));
    DefineLabel(u"@EndRepeat" + Num(FCurrentRepeat));
    FCurrentLoop = TLoopStatement(PopInteger(stContext));
    FCurrentRepeat = PopInteger(stContext);
}

// ---------------------------------------------------------------------------------------
// if c then ... [else ...]

void TatPascalScript::IfBefore(TNoTerminalNode *)
{
    PushElement(stContext, Variant(std::int32_t(FCurrentIf)));
    FCurrentIf = ++FIfCount;
}

void TatPascalScript::ThenBefore(TNoTerminalNode *n)
{
    // Three children are condition, then part and else part. A false condition jumps to @ElseN
    // when there is an else, and otherwise to @EndIfN.
    const bool hasElse = n->ParentNode()->Nodes().Count() == 3;
    Emit(inJumpIfFalse);
    ReferenceLabel((hasElse ? u"@Else" : u"@EndIf") + Num(FCurrentIf));
}

void TatPascalScript::ThenAfter(TNoTerminalNode *n)
{
    if (n->ParentNode()->Nodes().Count() == 3) {
        Emit(inJump);
        ReferenceLabel(u"@EndIf" + Num(FCurrentIf));
    }
}

void TatPascalScript::ElseBefore(TNoTerminalNode *)
{
    DefineLabel(u"@Else" + Num(FCurrentIf));
}

void TatPascalScript::IfAfter(TNoTerminalNode *)
{
    DefineLabel(u"@EndIf" + Num(FCurrentIf));
    FCurrentIf = PopInteger(stContext);
}

// ---------------------------------------------------------------------------------------
// try ... except|finally ... end: the machine does the rest from the two addresses.

void TatPascalScript::TryBefore(TNoTerminalNode *n)
{
    // The try is an except block when the second child is prExcept, and a finally block otherwise.
    // The instruction is pushed twice, once for each address filled in later.
    const bool isExcept = n->Nodes().Count() > 1 && n->GetItem(1)->NoTerminalIndex() == prExcept;
    TSimplifiedCode *c = Emit(isExcept ? inTryExcept : inTryFinally);
    PushElement(stContext, PointerElement(c));
    PushElement(stContext, PointerElement(c));
}

void TatPascalScript::TryStatementsAfter(TNoTerminalNode *)
{
    // Records FCodeLine + 1, where the except or finally part begins, in the try instruction's
    // first operand.
    ElementPointer<TSimplifiedCode>(PopElement(stContext))->vInteger = FCodeLine + 1;
}

void TatPascalScript::TryUpshotAfter(TNoTerminalNode *)
{
    // Records where the except or finally part ends in the second operand.
    ElementPointer<TSimplifiedCode>(PopElement(stContext))->vInteger2 = FCodeLine + 1;
}

// ---------------------------------------------------------------------------------------
// case: each branch holds the next one as its last child, so the level L numbers branches.

void TatPascalScript::CaseBefore(TNoTerminalNode *)
{
    PushElement(stContext, Variant(std::int32_t(FCurrentCase)));
    // The case variable index is saved because a nested case overwrites it. The branch level needs
    // no saving, since each branch undoes its own increment.
    PushElement(stContext, Variant(std::int32_t(FCaseVarIndex)));
    FCurrentCase = ++FCaseCount;
}

void TatPascalScript::CaseExprAfter(TNoTerminalNode *)
{
    TatVariableInfo *v =
        CurrentRoutine()->DeclareVariable(u"#Case" + Num(FCurrentCase), ScanningPosition(), -1, moNone);
    // The case expression is stored once in #CaseN, and every test reads it through this index.
    FCaseVarIndex = v->VarIndex();
    EmitStoreVariable(*v, false);
}

void TatPascalScript::CaseBranchBefore(TNoTerminalNode *)
{
    // Branches nest, so the level counts 1, 2, 3 in source order. @CaseNBranchL is where the
    // previous branch's last failed test leads.
    ++FCaseBranchLevel;
    DefineLabel(u"@Case" + Num(FCurrentCase) + u"Branch" + Num(FCaseBranchLevel));
}

void TatPascalScript::CaseBranchAfter(TNoTerminalNode *)
{
    --FCaseBranchLevel;
}

void TatPascalScript::CaseTestAfter(TNoTerminalNode *n)
{
    TNoTerminalNode *branch = n->ParentNode();
    const int i = ChildIndex(n);
    const bool moreTests = i + 1 < branch->Nodes().Count() && branch->GetItem(i + 1)->NoTerminalIndex() == prCaseTest;
    const UString N = Num(FCurrentCase);
    // In case x of 1, 2: A; 3: B end, the test of 1 targets @Case1Match1, and the branch's last
    // test, of 2, targets @Case1Branch2.
    if (moreTests)
        EmitVarTest(FCaseVarIndex, u"@Case" + N + u"Match" + Num(FCaseBranchLevel), true, u"#Case" + N);
    else
        EmitVarTest(FCaseVarIndex, u"@Case" + N + u"Branch" + Num(FCaseBranchLevel + 1), false, u"#Case" + N);
}

void TatPascalScript::CaseMatchBefore(TNoTerminalNode *)
{
    DefineLabel(u"@Case" + Num(FCurrentCase) + u"Match" + Num(FCaseBranchLevel));
}

void TatPascalScript::CaseMatchAfter(TNoTerminalNode *n)
{
    // A branch followed by another branch jumps to @EndCaseN after its statement, so the remaining
    // tests are skipped. The last branch falls through.
    if (ChildOf(n->ParentNode(), prCaseBranch)) {
        Emit(inJump);
        ReferenceLabel(u"@EndCase" + Num(FCurrentCase));
    }
}

void TatPascalScript::CaseAfter(TNoTerminalNode *)
{
    DefineLabel(u"@EndCase" + Num(FCurrentCase));
    FCaseVarIndex = PopInteger(stContext);
    FCurrentCase = PopInteger(stContext);
}

// ---------------------------------------------------------------------------------------
// with a, b do ...: each object goes to its own temporary, searched by unqualified names.

void TatPascalScript::WithObjAfter(TNoTerminalNode *)
{
    // After an error of a silent compile a Null entry keeps WithAfter's count right.
    if (!FCurrentClass) {
        CompileError(u"Object required in \"with\" clause", ScanningPosition());
        PushNullElement(stTempVariables);
        return;
    }
    if (FCurrentClass == VariantClass()) {
        CompileError(u"Undefined class in \"with\" clause. \r\nCast the expression to a known class or use a "
                     u"variable that was declared with a defined class",
                     ScanningPosition());
        PushNullElement(stTempVariables);
        return;
    }
    // Each object is stored in its own #WithN temporary, typed with the object's class, and put on
    // stTempVariables for unqualified names.
    FCurrentWith = ++FWithCount;
    TatVariableInfo *v =
        CurrentRoutine()->DeclareVariable(u"#With" + Num(FCurrentWith), ScanningPosition(), -1, moNone);
    v->SetDeclaredClass(FCurrentClass);
    EmitStoreVariable(*v, false);
    PushElement(stTempVariables, PointerElement(v));
}

void TatPascalScript::WithAfter(TNoTerminalNode *n)
{
    // Pops one entry per object, Null entries included, matching WithObjAfter's pushes.
    for (int i = 0; i < n->Nodes().Count(); ++i)
        if (n->GetItem(i)->NoTerminalIndex() == prWithObj)
            PopElement(stTempVariables);
}

} // namespace tarn
