// The script object's code generation: the opcode list, labels, store merging, element
// stacks, member references, source positions and address solving.
#include "machine_test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace tarn {
namespace {

using namespace tarn::test;

TEST(Instructions, OpcodeListIsCompleteAndNamed)
{
    // Opcodes are numbered 0 to 80 with no gaps, and each of the 81 has a distinct name, as the
    // size of the set shows.
    EXPECT_EQ(kInstructionCount, 81);
    std::set<UString> names;
    for (int i = 0; i < kInstructionCount; ++i) {
        ASSERT_TRUE(IsValidInstruction(i));
        names.insert(InstructionName(i));
    }
    EXPECT_EQ(names.size(), 81u);
    EXPECT_FALSE(IsValidInstruction(81));
    EXPECT_FALSE(IsValidInstruction(-1));
    EXPECT_EQ(UString(InstructionName(inPrepare)), u"inPrepare");
    EXPECT_EQ(UString(InstructionName(24)), u"inOperDiv");
    EXPECT_EQ(UString(InstructionName(76)), u"inGlobalPrepare");
    EXPECT_EQ(UString(InstructionName(80)), u"inLoadStackValue");
}

TEST(Instructions, OverlayViewsShareTheirBytes)
{
    TSimplifiedCode c;
    EXPECT_EQ(c.vInt64, 0);
    // 7 goes to the high 32 bits and 5 to the low, so vInteger2 and vSave1 read 5, while vInteger3
    // and vSave2 read 7.
    c.vInt64 = (std::int64_t(7) << 32) | 5;
    EXPECT_EQ(c.vInteger2, 5) << "low half first";
    EXPECT_EQ(c.vInteger3, 7);
    EXPECT_EQ(c.vSave1(), 5);
    EXPECT_EQ(c.vSave2(), 7);
}

TEST(Instructions, SourcePositionPacking)
{
    EXPECT_EQ(PackSourcePos(3, 5), (5u << 20) + 3u);
    EXPECT_EQ(SourceLine(PackSourcePos(1048575, 4095)), 1048575);
    EXPECT_EQ(SourceCol(PackSourcePos(1048575, 4095)), 4095);
    // A column beyond 12 bits is clamped rather than wrapping into garbage.
    EXPECT_EQ(SourceCol(PackSourcePos(2, 5000)), 4095);
    EXPECT_EQ(SourceLine(PackSourcePos(2, 5000)), 2);
}

TEST(CodeList, AppendDetachAttach)
{
    TestScript ts;
    TatScript &s = ts.script;
    // CodeLine is the index of the last instruction, so it is -1 for an empty list and 1 after two
    // appends.
    EXPECT_EQ(s.CodeLine(), -1);
    TSimplifiedCode *first = s.AppendInstruction(inPushInteger);
    EXPECT_EQ(first->OpCode, inPushInteger);
    EXPECT_EQ(first->vInteger, 0);
    EXPECT_TRUE(first->vString.empty());
    EXPECT_EQ(first->Next, nullptr);
    TSimplifiedCode *with = s.AppendInstruction(inWithObject);
    EXPECT_EQ(s.CodeLine(), 1);
    // Detaching takes the last record off the list and returns it; attaching links a record back
    // at the end. Together they let a record be moved past others.
    EXPECT_EQ(s.DetachLastInstruction(), with);
    EXPECT_EQ(s.CodeLine(), 0);
    EXPECT_EQ(s.LastInstruction(), first);
    EXPECT_EQ(first->Next, nullptr);
    TSimplifiedCode *call = s.AppendInstruction(inCallProc);
    s.AttachInstruction(with);
    EXPECT_EQ(call->Next, with);
    EXPECT_EQ(s.CodeLine(), 2);
    EXPECT_EQ(s.DetachLastInstruction(), with);
    EXPECT_EQ(s.DetachLastInstruction(), call) << "twice in a row";
    EXPECT_EQ(s.LastInstruction(), first);
    s.AttachInstruction(call);
    s.AttachInstruction(with);
    EXPECT_EQ(s.CodeLine(), 2);
    // Detaching from an empty list is an internal error.
    EXPECT_THROW(TestScript().script.DetachLastInstruction(), EatInternalError);

    // Records keep their addresses while the list grows across storage chunks.
    std::vector<TSimplifiedCode *> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(s.AppendInstruction(inDrop2));
    int n = 0;
    for (TSimplifiedCode *c = with->Next; c; c = c->Next)
        EXPECT_EQ(c, all[size_t(n++)]);
    EXPECT_EQ(n, 1000);
}

TEST(Labels, ForwardAndBackwardReferences)
{
    TestScript ts;
    TatScript &s = ts.script;
    s.AppendInstruction(inPrepare);
    // A label marks the index that the next appended instruction will have. Here that is 1,
    // because inPrepare is at 0.
    s.DefineLabel(u"top"); // labels instruction 1
    s.AppendInstruction(inPushInteger);
    TSimplifiedCode *back = s.AppendInstruction(inJump);
    // The reference patches the last appended instruction. A label already defined is written into
    // its vInteger at once and returned; an undefined one returns 0.
    EXPECT_EQ(s.ReferenceLabel(u"TOP"), 1) << "a defined label patches at once";
    EXPECT_EQ(back->vInteger, 1);
    TSimplifiedCode *fwd1 = s.AppendInstruction(inJumpIfFalse);
    EXPECT_EQ(s.ReferenceLabel(u"end"), 0);
    TSimplifiedCode *fwd2 = s.AppendInstruction(inJump);
    s.ReferenceLabel(u"End");
    // Forward references wait in a chain on the label, and names match whatever their case.
    EXPECT_EQ(s.FindLabel(u"END")->FirstRef->Code, fwd1);
    s.AppendInstruction(inDrop2);
    s.DefineLabel(u"end");
    // Defining end patches every waiting reference with index 6: prepare 0, push 1, jump 2,
    // jump-if-false 3, jump 4, drop 5. The chain is then emptied.
    EXPECT_EQ(fwd1->vInteger, 6);
    EXPECT_EQ(fwd2->vInteger, 6);
    EXPECT_EQ(s.FindLabel(u"end")->FirstRef, nullptr);
    EXPECT_EQ(s.FindLabel(u"nothing"), nullptr);
    s.ClearLabels();
    EXPECT_EQ(s.FindLabel(u"top"), nullptr);
}

TEST(Labels, UnresolvedLabelIsACompileErrorAtTheReference)
{
    TestScript ts;
    TatScript &s = ts.script;
    s.SetSourceCode({u"begin", u"  Foo;", u"end."});
    s.AppendInstruction(inPrepare);
    TSimplifiedCode *call = s.AppendInstruction(inCall);
    call->vDebugInfo = 9; // offset 9: row 2, column 3
    s.ReferenceLabel(u"Foo");
    try {
        // Any label that is referenced but never defined is reported here with the reference's
        // source position.
        s.CheckUnresolvedLabels();
        FAIL();
    } catch (const EatCompileError &e) {
        EXPECT_EQ(e.message(), u"Unknown method ou subroutine: 'Foo'.\r\nSource position: 2,3");
    }
    s.SetSilentCompilation(true);
    // With silent compilation on, the same unresolved label raises nothing.
    EXPECT_NO_THROW(s.CheckUnresolvedLabels());
}

// A watch script's call to a routine of the watched script reaches that routine's entry.
TEST(Labels, WatchScriptCallsIntoTheWatchedScript)
{
    TestScript watched;
    CodeAssembler w(watched.script);
    // Twice doubles its single argument, which Prepare declares at slot -1.
    w.Prepare(u"Twice", 0, 1);
    w.Slot(inPushVar, -1);
    w.PushInt(2);
    w.Op(inOperMul);
    w.Op(inRet);
    w.Finish();
    // The watched script's addresses are solved before another script calls into it.
    watched.vm().SolveAbsoluteAddressing();

    TestScript watch;
    watch.script.SetIsDebugScript(true);
    // Copying the watched routine's info into the debug script lets the reference to "twice"
    // resolve, so Finish does not report it as unknown; 21 comes back as 42.
    watch.script.ScriptInfo().Routines().Add()->Assign(*watched.script.ScriptInfo().RoutineByName(u"Twice"));
    CodeAssembler a(watch.script);
    a.Prepare(u"Main", 0);
    a.PushInt(21);
    a.Call(u"twice", 1);
    a.Slot(inPushOutput, 0);
    a.Op(inRet);
    EXPECT_NO_THROW(a.Finish());
    EXPECT_EQ(describe(watch.vm().ExecuteSubroutine(u"Main")), "Int64:42");
}

// A label after the last instruction resolves to no instruction: jumping there ends the frame.
TEST(Labels, LabelAfterLastInstructionEndsTheFrame)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.PushInt(7);
    a.Jump(inJump, u"out");
    a.PushInt(8);
    // No instruction follows this label, so the jump goes past the end, ends the frame before 8 is
    // pushed, and 7 is the result.
    a.Label(u"out");
    a.Finish();
    EXPECT_EQ(describe(ts.vm().Execute()), "Int64:7");
}

// One store case: what pushes the value, the target's modifier, and the opcode expected as the
// last record.
struct StoreCase {
    const char *name;
    std::function<void(CodeAssembler &)> emitValue;
    TatArgumentModifier modifier;
    TInstruction expected;
};

TEST(EmitStoreVariable, MergesWithTheValueJustPushed)
{
    const StoreCase cases[] = {
        {"integer", [](CodeAssembler &a) { a.PushInt(5); }, moNone, inStoreVarInteger},
        {"integer by ref", [](CodeAssembler &a) { a.PushInt(5); }, moVar, inStoreVarRefInteger},
        {"double", [](CodeAssembler &a) { a.PushDouble(1.5); }, moNone, inStoreVarDouble},
        {"double by ref", [](CodeAssembler &a) { a.PushDouble(1.5); }, moVar, inStoreVarRefDouble},
        {"string", [](CodeAssembler &a) { a.PushStr(u"ab"); }, moNone, inStoreVarString},
        {"string by ref", [](CodeAssembler &a) { a.PushStr(u"ab"); }, moVar, inStoreVarRefString},
        {"const", [](CodeAssembler &a) { a.PushConst(ctNull); }, moNone, inStoreVarConst},
        {"const by ref", [](CodeAssembler &a) { a.PushConst(ctNull); }, moVar, inStoreVarRefConst},
        {"variable", [](CodeAssembler &a) { a.Slot(inPushVar, 2).vString = u"src"; }, moNone, inCopyVar},
        {"variable by ref", [](CodeAssembler &a) { a.Slot(inPushVar, 2).vString = u"src"; }, moVar, inCopyVarRef},
        {"expression", [](CodeAssembler &a) { a.PushInt(1); a.PushInt(2); a.Op(inOperAdd); }, moNone, inStoreVar},
        {"expression by ref", [](CodeAssembler &a) { a.Op(inOperAdd); }, moVar, inStoreVarRef},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestScript ts;
        CodeAssembler a(ts.script);
        TatRoutineInfo *r = ts.script.ScriptInfo().DeclareRoutine(u"R", nullptr, false);
        ts.script.SetCurrentRoutine(r);
        r->DeclareVariable(u"arg", 0, 0, c.modifier);
        // A by-reference store targets the moVar argument itself; the others target a new local x.
        TatVariableInfo *v = c.modifier == moVar ? r->Variables()[0] : r->DeclareVariable(u"x", 0, -1, moNone);
        c.emitValue(a);
        const int before = ts.script.CodeSize();
        ts.script.EmitStoreVariable(*v, false);
        TSimplifiedCode *last = ts.script.LastInstruction();
        EXPECT_EQ(last->OpCode, c.expected);
        // A simple push is rewritten into the store, so the code size stays the same. An operator
        // result cannot merge, so it gets a separate inStoreVar or inStoreVarRef record.
        const bool merged = c.expected != inStoreVar && c.expected != inStoreVarRef;
        EXPECT_EQ(ts.script.CodeSize(), merged ? before : before + 1);
        // The merged copy keeps source slot 2 in vInteger, the target's index in vInteger2, and
        // both names joined in vString. vInteger3 is 3, the length of "src".
        if (c.expected == inCopyVar || c.expected == inCopyVarRef) {
            EXPECT_EQ(last->vInteger, 2);
            EXPECT_EQ(last->vInteger2, v->VarIndex());
            EXPECT_EQ(last->vString, u"src" + v->VarName());
            EXPECT_EQ(last->vInteger3, 3);
        } else {
            EXPECT_EQ(last->vInteger, v->VarIndex());
        }
    }
}

// x := 5; y := x; s := 'ab' run as single merged records and store the right values.
TEST(EmitStoreVariable, MergedStoresRun)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 3);
    TatRoutineInfo *r = ts.script.ScriptInfo().RoutineByName(u"Main");
    ts.script.SetCurrentRoutine(r);
    TatVariableInfo *x = r->DeclareVariable(u"x", 0, -1, moNone);
    TatVariableInfo *y = r->DeclareVariable(u"y", 0, -1, moNone);
    TatVariableInfo *s = r->DeclareVariable(u"s", 0, -1, moNone);
    a.PushInt(5);
    ts.script.EmitStoreVariable(*x, false);
    a.Slot(inPushVar, x->VarIndex()).vString = u"x";
    ts.script.EmitStoreVariable(*y, false);
    a.PushStr(u"ab");
    ts.script.EmitStoreVariable(*s, false);
    // Four records: inPrepare plus the three merged stores.
    EXPECT_EQ(ts.script.CodeSize(), 4);
    // The merged string store holds the value "ab" followed by the variable name "s".
    EXPECT_EQ(ts.script.LastInstruction()->vString, u"abs");
    a.Slot(inPushVar, 0);
    a.Slot(inPushVar, 1);
    a.Slot(inPushVar, 2);
    a.Op(inRet);
    a.Finish();
    // Three values are left on the stack at inRet, and Execute returns them as an array in the
    // order they were pushed.
    Variant out = ts.vm().Execute();
    ASSERT_TRUE(out.isArray());
    EXPECT_EQ(describe(out.arrayGet({0})), "Int64:5");
    EXPECT_EQ(describe(out.arrayGet({1})), "Int64:5");
    EXPECT_EQ(describe(out.arrayGet({2})), "UnicodeString:ab");
}

TEST(EmitStoreVariable, GlobalsAndConstants)
{
    TestScript ts;
    TatScript &s = ts.script;
    TatVariableInfo *g = s.DeclareVariable(u"g", -1, 0, true, moNone);
    s.AppendInstruction(inPushInteger);
    s.EmitStoreVariable(*g, false);
    // A global store stays a separate inStoreGlobalVar record that holds the variable's name.
    EXPECT_EQ(s.LastInstruction()->OpCode, inStoreGlobalVar) << "globals never merge";
    EXPECT_EQ(s.LastInstruction()->vString, u"g");

    TatVariableInfo *k = s.DeclareVariable(u"k", -1, 0, true, moConst);
    // A constant may be stored only while it is being initialized, which is the second argument;
    // any other store is a compile error.
    EXPECT_NO_THROW(s.EmitStoreVariable(*k, true)) << "initializing a constant is allowed";
    try {
        s.EmitStoreVariable(*k, false);
        FAIL();
    } catch (const EatCompileError &e) {
        EXPECT_EQ(toUtf8(e.message()).rfind("Cannot assign a value to constant 'k'.\r\nSource position: ", 0), 0u);
    }
    // A global declared with moVar cannot be stored to by reference, and this is reported as an
    // internal error.
    TatVariableInfo *gv = s.DeclareVariable(u"gv", -1, 0, true, moVar);
    try {
        s.EmitStoreVariable(*gv, false);
        FAIL();
    } catch (const EatCompileError &e) {
        EXPECT_EQ(toUtf8(e.message()).rfind("Internal error: Trying to generate StoreGlobalVarRef(gv)", 0), 0u);
    }
}

TEST(Declarations, RedeclarationAndUndeclaredVariables)
{
    FakeScripter link;
    TestScript ts(&link);
    TatScript &s = ts.script;
    s.DeclareVariable(u"g", -1, -1, true, moNone);
    // Names match without regard to case, so G redeclares g. This holds for globals and for locals
    // of a routine.
    EXPECT_THROW(s.DeclareVariable(u"G", -1, -1, true, moNone), EatCompileError);
    TatRoutineInfo *r = s.ScriptInfo().DeclareRoutine(u"R", nullptr, false);
    s.SetCurrentRoutine(r);
    s.DeclareVariable(u"a", -1, -1, false, moNone);
    try {
        s.DeclareVariable(u"A", -1, -1, false, moNone);
        FAIL();
    } catch (const EatCompileError &e) {
        EXPECT_EQ(toUtf8(e.message()).rfind("Redeclaration of identifier 'A'", 0), 0u);
    }
    EXPECT_EQ(s.FindVariable(u"G")->Global(), true) << "globals are found after locals";
    // Without OptionExplicit, an unknown name becomes a local of the current routine. With it the
    // name is a compile error, unless compilation is silent.
    EXPECT_EQ(s.FindVariable(u"new1")->Routine(), r) << "implicit declaration without OptionExplicit";
    link.optionExplicit = true;
    EXPECT_THROW(s.FindVariable(u"new2"), EatCompileError);
    s.SetSilentCompilation(true);
    EXPECT_NE(s.FindVariable(u"new3"), nullptr);
    s.DeclareVariable(u"g", -1, -1, true, moNone);
    EXPECT_EQ(s.ScriptInfo().Globals().Count(), 2) << "a silent duplicate is still added";
}

TEST(ElementStacks, IndexesNullsAndEmptyPops)
{
    TestScript ts;
    TatScript &s = ts.script;
    EXPECT_TRUE(s.StackIsEmpty(stContext));
    // Indexes count up from the last Null element, which itself gets -1: 10 is 0, "x" is 1, Null
    // is -1, and true is 0 again.
    s.PushElement(stContext, Variant(std::int32_t(10)));
    s.PushElement(stContext, Variant(u"x"));
    EXPECT_EQ(s.TopElement(stContext)->Index, 1);
    s.PushNullElement(stContext);
    EXPECT_EQ(s.TopElement(stContext)->Index, -1);
    s.PushElement(stContext, Variant(true));
    EXPECT_EQ(s.TopElement(stContext)->Index, 0) << "one above a Null element";
    EXPECT_TRUE(s.StackIsEmpty(stIdentifierList)) << "the four stacks are independent";
    EXPECT_TRUE(s.PopBoolean(stContext));
    EXPECT_TRUE(s.PeekIsNull(stContext));
    s.PopElement(stContext);
    EXPECT_EQ(s.PeekElement(stContext).toUString(), u"x");
    EXPECT_EQ(s.PopString(stContext), u"x");
    EXPECT_EQ(s.PeekInteger(stContext), 10);
    EXPECT_EQ(s.PopInteger(stContext), 10);
    try {
        // Popping an empty stack is a runtime error that names the stack.
        s.PopElement(stContext);
        FAIL();
    } catch (const EatScripterRuntime &e) {
        EXPECT_EQ(e.OriginalMessage(), u"Empty stack when trying to pop element stContext");
    }
    s.PushElement(stTempVariables, Variant(1.5));
    s.PushElement(stPendingOperators, Variant(1.5));
    // ClearStacks empties every stack, not just the one last used.
    s.ClearStacks();
    EXPECT_TRUE(s.StackIsEmpty(stTempVariables));
    EXPECT_TRUE(s.StackIsEmpty(stPendingOperators));
}

TEST(MemberReferences, EncodingAndLateBinding)
{
    TestScript ts;
    TSimplifiedCode c;
    // Starting from all ones shows that encoding first clears the whole 64-bit overlay.
    c.vInt64 = -1;
    TatMemberLocation m{5, 3, u"TFoo"};
    ts.script.EncodeSetterReference(&m, c);
    // vSave2 holds the member index times 4, plus (class index + 1) shifted left by 17, plus the
    // kind. For index 5, class 3 and a setter that is 20 + 524288 + 2 = 524310.
    EXPECT_EQ(c.vSave2(), 5 * 4 + ((3 + 1) << 17) + 2) << "the class is stored as index + 1";
    EXPECT_EQ(c.vSave1(), 0) << "the overlay is cleared first";
    EXPECT_EQ(c.vString2, u"TFoo");
    EXPECT_EQ(MemberRefKind(c.vSave2()), mkSetter);
    EXPECT_EQ(MemberRefIndex(c.vSave2()), 5);
    EXPECT_EQ(MemberRefClass(c.vSave2()), 3);
    // With no location, only the kind remains: 3 for a method and 1 for a getter, because index 0
    // and class -1 + 1 add nothing.
    ts.script.EncodeMethodReference(nullptr, c);
    EXPECT_EQ(c.vSave2(), 3);
    ts.script.EncodeGetterReference(nullptr, c);
    EXPECT_EQ(c.vSave2(), 1);
}

TEST(DebugInfo, ExpansionTurnsPositionsIntoLineAndColumn)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    ts.script.SetSourceCode({u"abc", u"de", u"", u"fghij"});
    // Text: "abc\r\nde\r\n\r\nfghij\r\n"; 1-based positions. From 13 the cursor steps back
    // over three line feeds to 2 and still gives "b" its own column.
    const struct {
        int pos, line, col;
    } cases[] = {{1, 1, 1}, {3, 1, 3}, {7, 2, 2}, {13, 4, 2}, {2, 1, 2}, {10, 3, 1}, {16, 4, 5}};
    a.Prepare(u"Main", 0);
    for (const auto &c : cases)
        a.At(c.pos).Op(inDuplicate);
    a.Finish();
    ts.script.ExpandDebugInfo(false);
    ASSERT_TRUE(ts.script.ExpandedDebugInfo());
    TSimplifiedCode *c = ts.script.FirstInstruction()->Next;
    for (const auto &expected : cases) {
        SCOPED_TRACE(expected.pos);
        EXPECT_EQ(SourceLine(c->vDebugInfo), expected.line);
        EXPECT_EQ(SourceCol(c->vDebugInfo), expected.col);
        c = c->Next;
    }
    const UString text = ts.script.SourcePositionText(PackSourcePos(4, 2));
    EXPECT_EQ(text, u".\r\nSource position: 4,2");
}

// Compiled code read from a file may carry any byte as opcode.
TEST(AddressSolving, RejectsUnknownOpcodes)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.Op(TInstruction(200));
    a.Finish();
    // The unknown opcode is rejected when the code is about to run, and the message gives its
    // number.
    EXPECT_EQ(runtimeOutcome([&] { return ts.vm().Execute(); }), "!Invalid instruction code 200 in compiled code");
}

// Code solved against a registry in another order still binds members by name.
TEST(AddressSolving, ByNameFindsMovedClassesAndMembers)
{
    int called = 0;
    HostFn getter{[&](TatVirtualMachine &m) { ++called; m.StackSlot(m.OutputBase()) = Variant(std::int32_t(99)); }};
    HostFn wrong{[&](TatVirtualMachine &) { ADD_FAILURE() << "bound by stale index"; }};
    FakeClass other{u"TOther"};
    FakeClass target{u"TTarget"};
    target.properties = {{u"Zero", wrong.proc(), {}}, {u"Value", getter.proc(), {}}};
    FakeObject object{&target};
    FakeClass third{u"TThird"};
    FakeScripter link;
    // Compiled against a registry with TTarget at index 1 and Value as its property 0.
    link.classes = {&other, &third, &target};
    link.defaultInstances = {&object};

    TestScript ts(&link);
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    TSimplifiedCode &call = a.Op(inCallProc);
    call.vInteger = 0;
    call.vString = u"Value";
    TatMemberLocation where{0, 1, u"TTarget"};
    ts.script.EncodeGetterReference(&where, call);
    a.Slot(inPushOutput, 0);
    TSimplifiedCode &cls = a.Op(inPushClass);
    cls.vInteger = 1;
    // The lower-case class name still finds TTarget, so the lookup by name ignores case.
    cls.vString = u"ttarget";
    a.Op(inRet);
    a.Finish();

    // With fast solving off, the solve looks classes and members up by their stored names. Once it
    // is done, fast solving is on again.
    ts.vm().SetFastSolving(false);
    ts.vm().SolveAbsoluteAddressing();
    EXPECT_TRUE(ts.vm().FastSolving()) << "fast solving is back on after a solve";
    EXPECT_EQ(call.vProc, getter.proc());
    // The call is bound to the registry's default instance as well as to the getter.
    EXPECT_EQ(call.vPointer, &object);
    EXPECT_EQ(cls.vPointer, &target);
    Variant out = ts.vm().Execute();
    // The getter writes an int32 to the output slot, so the result is "Integer" and not "Int64".
    EXPECT_EQ(describe(out.arrayGet({0})), "Integer:99");
    EXPECT_EQ(called, 1);

    // Missing names are runtime errors with the stored names.
    const struct {
        const char *name;
        std::function<void()> break_it;
        const char16_t *message;
    } failures[] = {
        {"class", [&] { cls.vString = u"TGone"; }, u"Error in loaded compiled code: Class \"TGone\" not registered"},
        {"property", [&] { call.vString = u"Gone"; },
         u"Error in loaded compiled code: Property \"TTarget.Gone\" not registered"},
        {"method", [&] { ts.script.EncodeMethodReference(&where, call); call.vString = u"Run"; },
         u"Error in loaded compiled code: Method \"TTarget.Run\" not registered"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        f.break_it();
        // Fast solving is turned off again on every pass, because each solve turns it back on.
        ts.vm().SetFastSolving(false);
        try {
            ts.vm().SolveAbsoluteAddressing();
            ADD_FAILURE();
        } catch (const EatScripterRuntime &e) {
            EXPECT_EQ(e.OriginalMessage(), f.message);
        }
        // Restoring the class name after each case means the next case fails only on the name it
        // breaks.
        cls.vString = u"TTarget";
    }
}

} // namespace
} // namespace tarn
