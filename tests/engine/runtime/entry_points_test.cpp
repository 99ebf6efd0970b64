// Execution entry points: the argument forms of ExecuteSubroutine, results of one, none and
// several values, var parameters written back, and nested runs from host code.
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

std::string items(const Variant &v)
{
    if (!v.isArray())
        return describe(v);
    std::string s;
    for (int i = v.arrayLowBound(1); i <= v.arrayHighBound(1); ++i)
        s += (s.empty() ? "" : ",") + describe(v.arrayGet({i}));
    return "[" + s + "]";
}

// Routine "Args" (n arguments) leaves all its arguments above its locals: the result is
// their values as the routine saw them.
void buildArgs(CodeAssembler &a, int n)
{
    a.Prepare(u"Args", 0, n);
    for (int i = 0; i < n; ++i)
        a.Slot(inPushVar, i - n);
    a.Op(inRet);
}

TEST(EntryPoints, ArgumentFormsAndResultShapes)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    buildArgs(a, 3);
    a.Prepare(u"One", 0, 1);
    a.Slot(inPushVar, -1);
    a.PushInt(1);
    a.Op(inOperAdd);
    a.Op(inRet);
    a.Prepare(u"Proc", 1, 0, false);
    a.PushInt(4);
    a.Slot(inStoreVar, 0);
    a.Op(inRet);
    a.Finish();
    TestMachine &vm = ts.vm();

    EXPECT_EQ(items(vm.ExecuteSubroutine(u"One", I32(41))), "Int64:42");
    EXPECT_EQ(items(vm.ExecuteSubroutine(u"Args", Variant::createVector({I32(1), S(u"b"), D(2.5)}))),
              "[Integer:1,UnicodeString:b,Double:2.5]");
    EXPECT_EQ(items(vm.ExecuteSubroutine(u"Proc")), "Null");
    EXPECT_EQ(runtimeOutcome([&] { return vm.ExecuteSubroutine(u"Nope"); }),
              "!Subroutine 'Nope' does not exist in script");
    // The stack is back where it started after every run.
    EXPECT_EQ(vm.StackTop(), vm.InitialStackTop());
}

TEST(EntryPoints, TypedArgumentsAreConvertedToVariants)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    buildArgs(a, 9);
    a.Finish();
    Variant v = S(u"var");
    int object = 0;
    const TatVarRec args[] = {
        TatVarRec::Integer(-5),          TatVarRec::Boolean(true),     TatVarRec::Char(u'c'),
        TatVarRec::Extended(1.25),       TatVarRec::String(u"text"),   TatVarRec::Int64(1LL << 40),
        TatVarRec::Currency(2.5),        TatVarRec::VariantOf(v),      TatVarRec::ObjectRef(&object),
    };
    const Variant r = ts.vm().ExecuteSubroutine(u"Args", std::span<const TatVarRec>(args));
    const std::string expected = "[Integer:-5,Boolean:True,UnicodeString:c,Double:1.25,UnicodeString:text,"
                                 "Int64:1099511627776,Currency:2.5,UnicodeString:var,";
    EXPECT_EQ(items(r).substr(0, expected.size()), expected);
    EXPECT_EQ(TatVirtualMachine::ObjectFromVariant(r.arrayGet({8})), &object);

    try {
        ts.vm().ExecuteSubroutine(u"Args", {TatVarRec::Integer(1), TatVarRec::Other(vtPointer)});
        ADD_FAILURE() << "accepted";
    } catch (const EatScripterFatal &e) {
        EXPECT_EQ(e.message(), u"Unsupported parameter type in array of const: 5");
    }
}

TEST(EntryPoints, VarParametersWriteBackIntoTheCallersVariants)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"SetBoth", 0, 2, false);
    a.Slot(inStoreVarRefInteger, -2).vInt64 = 99;
    a.Slot(inStoreVarRefInteger, -1).vInt64 = 77;
    a.Op(inRet);
    a.Finish();
    ts.script.ScriptInfo().RoutineByName(u"SetBoth")->SetByRefArgMask(1); // only the first is var

    Variant first = I32(1), second = I32(2);
    ts.vm().ExecuteSubroutine(u"SetBoth", {TatVarRec::VariantOf(first), TatVarRec::VariantOf(second)});
    EXPECT_EQ(describe(first), "Int64:99");
    EXPECT_EQ(describe(second), "Integer:2");
    // The plain form passes copies: nothing comes back.
    Variant plain = Variant::createVector({I32(1), I32(2)});
    ts.vm().ExecuteSubroutine(u"SetBoth", plain);
    EXPECT_EQ(items(plain), "[Integer:1,Integer:2]");
}

TEST(EntryPoints, NestedRunFromHostCodeLeavesTheRunningFrameIntact)
{
    TestScript *self = nullptr;
    Variant inner;
    HostFn hook{[&](TatVirtualMachine &m) {
        inner = m.ExecuteSubroutine(u"Inner", I32(20));
        m.ReturnOutputArg(Variant(std::int32_t(1000)));
    }};
    FakeClass k(u"THost");
    k.methods = {{u"Hook", hook.proc()}};
    FakeObject o(&k);
    FakeScripter link;
    link.classes = {&k};
    link.defaultInstances = {&o};
    TestScript ts(&link);
    self = &ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Inner", 1, 1);
    a.Slot(inPushVar, -1);
    a.Slot(inPushVar, -1);
    a.Op(inOperMul);
    a.Op(inRet);
    a.Prepare(u"Outer", 2, 1);
    a.PushInt(7);
    a.Slot(inStoreVar, 0);
    a.PushInt(8); // an operand in flight across the host call
    TSimplifiedCode &call = a.Op(inCallProc);
    call.vString = u"Hook";
    call.vSmallInt = 1;
    call.vSave2() = EncodeMemberReference(0, 0, mkMethod);
    a.Slot(inPushOutput, 0);
    a.Op(inOperAdd);
    a.Slot(inPushVar, 0);
    a.Op(inOperAdd);
    a.Slot(inPushVar, -1);
    a.Op(inOperAdd);
    a.Op(inRet);
    a.Finish();

    EXPECT_EQ(describe(self->vm().ExecuteSubroutine(u"Outer", I32(100))), "Int64:1115");
    EXPECT_EQ(describe(inner), "Integer:400");
    EXPECT_FALSE(ts.vm().Running());
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

// Compiled code never stores a reference in a variable, but code loaded from a file can.
// A reference cycle must end in an error, not hang; a global must never keep a reference.
TEST(EntryPoints, CorruptedReferencesEndInErrorsOrValues)
{
    // local0 := reference to local0, then concatenate it: the chain never ends.
    EXPECT_EQ(runRoutine(0, 1, {}, [](CodeAssembler &a) {
        a.Slot(inPushVarByRef, 0);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVar, 0);
        a.PushStr(u"x");
        a.Op(inOperConcat);
    }), "!Invalid variable reference");

    // A reference to an argument stored in a global keeps the argument's value only.
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 1);
    a.Jump(inJump, u"main");
    a.Prepare(u"Keep", 0, 1, false);
    a.Slot(inPushVarByRef, -1);
    a.Slot(inStoreGlobalVar, 0);
    a.Op(inRet);
    a.Label(u"main");
    a.Prepare(u"Main", 0);
    a.Op(inRet);
    a.Finish();
    ts.script.ScriptInfo().RoutineByName(u"Keep")->SetByRefArgMask(1);
    Variant v = S(u"kept");
    ts.vm().ExecuteSubroutine(u"Keep", {TatVarRec::VariantOf(v)});
    const Variant &global = ts.vm().GlobalSlot(0);
    EXPECT_FALSE(global.isByRef());
    EXPECT_EQ(describe(global), "UnicodeString:kept");
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

// R calls itself in both the protected part and the finally block: every level unwinding
// from the stack overflow would recurse again, for exponential time. The run ends instead.
TEST(EntryPoints, RecursionFromFinallyBlocksEndsAfterTheOverflow)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"R", 0);
    a.Try(inTryFinally, u"fin", u"end");
    a.Call(u"R", 0);
    a.Label(u"fin");
    a.Call(u"R", 0);
    a.Label(u"end");
    a.Op(inRet);
    a.Finish();
    EXPECT_EQ(runtimeOutcome([&] { return ts.vm().ExecuteSubroutine(u"R"); }), "!Stack overflow");
    // The next run starts with the full depth again.
    EXPECT_EQ(runtimeOutcome([&] { return ts.vm().ExecuteSubroutine(u"R"); }), "!Stack overflow");
}

} // namespace
} // namespace tarn::test
