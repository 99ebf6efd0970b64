// Symbol information: variable indexes, by-reference masks, lookups, type codes and the
// run-time value of variables.
#include "code_assembler.h"
#include "engine/runtime/script_info.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace tarn::test;

// Each argument's index counts back from the last argument. With three arguments, a is -3, b is -2
// and c is -1, while locals count up from 0. ByRefArgMask sets bit i for each argument i declared
// with moVar, so b, argument 1, gives mask 2.
TEST(ScriptInfo, ProcedureArgumentIndexesAndMask)
{
    TatScriptInfo info(nullptr);
    TatRoutineInfo *p = info.DeclareRoutine(u"P", nullptr, false);
    TatVariableInfo *a = p->DeclareVariable(u"a", 10, 0, moNone);
    TatVariableInfo *b = p->DeclareVariable(u"b", 13, 1, moVar);
    TatVariableInfo *c = p->DeclareVariable(u"c", 20, 2, moNone);
    TatVariableInfo *local = p->DeclareVariable(u"x", 30, -1, moNone);
    EXPECT_EQ(a->VarIndex(), -3);
    EXPECT_EQ(b->VarIndex(), -2);
    EXPECT_EQ(c->VarIndex(), -1);
    EXPECT_EQ(local->VarIndex(), 0); // a procedure's locals start at 0
    EXPECT_EQ(p->ByRefArgMask(), 2);
    EXPECT_EQ(p->ArgCount(), 3);
    EXPECT_EQ(p->LocalVarCount(), 1);
    EXPECT_TRUE(p->IsByRefArg(1));
    EXPECT_FALSE(p->IsByRefArg(0));
    // The expectation makes IsByRefArg wrap at 32 bits, so argument 33 tests the same bit as
    // argument 1, which b set.
    EXPECT_TRUE(p->IsByRefArg(33)) << "argument 33 shares bit 1";
}

// In a function the first local declared, here Result, takes slot 0 and later locals follow from
// 1. The single argument x still gets -1.
TEST(ScriptInfo, FunctionResultAndLocals)
{
    TatScriptInfo info(nullptr);
    TatRoutineInfo *f = info.DeclareRoutine(u"F", nullptr, true);
    TatVariableInfo *x = f->DeclareVariable(u"x", 0, 0, moNone);
    TatVariableInfo *result = f->DeclareVariable(u"Result", 0, -1, moNone);
    TatVariableInfo *first = f->DeclareVariable(u"i", 0, -1, moNone);
    EXPECT_EQ(x->VarIndex(), -1);
    EXPECT_EQ(result->VarIndex(), 0);
    EXPECT_EQ(first->VarIndex(), 1);
    EXPECT_EQ(f->LocalVarCount(), 2);
}

// Routine lookup by name ignores case and returns the first match in declaration order, so
// "SECOND" finds "Second" at index 1. A variable lookup instead returns the later of two
// declarations whose names differ only in case.
TEST(ScriptInfo, LookupsIgnoreCaseAndPreferLaterVariables)
{
    TatScriptInfo info(nullptr);
    TatRoutineInfo *main = info.DeclareRoutine(u"___MAIN___", nullptr, true);
    info.DeclareRoutine(u"Second", nullptr, false);
    info.DeclareRoutine(u"second", nullptr, false); // no duplicate check here
    EXPECT_EQ(info.RoutineByName(u"SECOND"), info.Routines()[1]);
    EXPECT_EQ(info.Routines().IndexOf(u"nothing"), -1);
    // The vector starts with a stale entry so the check proves GetNames replaces the contents
    // rather than appending to them.
    std::vector<UString> names{u"stale"};
    info.Routines().GetNames(names);
    EXPECT_EQ(names, (std::vector<UString>{u"___MAIN___", u"Second", u"second"}));

    TatVariableInfo *first = main->DeclareVariable(u"v", 1, -1, moNone);
    TatVariableInfo *later = main->DeclareVariable(u"V", 2, -1, moNone);
    // "v" and "V" are both declared, and the lookup yields the second, "V".
    EXPECT_EQ(main->VariableByName(u"v"), later);
    EXPECT_NE(first, later);
    // A name starting with '#', such as "#tmp1", is expected to be marked internal.
    EXPECT_TRUE(main->DeclareVariable(u"#tmp1", 3, -1, moNone)->Internal());

    // The name given only has to match ignoring case. MainRoutineName then reports the routine's
    // own spelling, not the text passed here.
    info.SetMainRoutineName(u"___main___");
    EXPECT_EQ(info.MainRoutine(), main);
    EXPECT_EQ(info.MainRoutineName(), u"___MAIN___");
    info.SetBehavior(sbForm);
    info.SetUnitName(u"U");
    EXPECT_TRUE(info.IsForm());
    // Clear must reset the routines, behavior, unit name and main routine together. The last check
    // shows no link to the deleted routine survives.
    info.Clear();
    EXPECT_EQ(info.Routines().Count(), 0);
    EXPECT_EQ(info.Behavior(), sbNormal);
    EXPECT_TRUE(info.UnitName().empty());
    EXPECT_EQ(info.MainRoutineName(), u"") << "no dangling main routine after Clear";
}

// A type name resolves ignoring case to the code in the table. A name the scripter registers as a
// class also sets DeclaredClass, and an unknown name gives -1.
TEST(ScriptInfo, SystemTypeCodes)
{
    FakeClass button{u"TButton"};
    FakeScripter link;
    // Only TButton is registered, so "tbutton" resolves to that class in any case, and
    // "TUnknownThing" resolves to nothing.
    link.classes = {&button};
    TestScript ts(&link);
    TatRoutineInfo *r = ts.script.ScriptInfo().DeclareRoutine(u"R", nullptr, false);
    TatVariableInfo *v = r->DeclareVariable(u"v", 0, -1, moNone);
    const struct {
        const char16_t *type;
        int code;
        bool hasClass;
    } cases[] = {
        {u"Integer", 0, false},  {u"INTEGER", 0, false},  {u"integer", 0, false},    {u"pchar", 10, false},
        {u"PWideChar", 10, false}, {u"string", 17, false}, {u"Longint", 100, false}, {u"Byte", 502, false},
        {u"TDateTime", 1112, false}, {u"comp", 1212, false}, {u"tbutton", 7, true},  {u"TUnknownThing", -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toUtf8(c.type));
        v->SetTypeFromString(c.type);
        EXPECT_EQ(v->SystemType(), c.code);
        // TypeDecl keeps the text exactly as given, including its case.
        EXPECT_EQ(v->TypeDecl(), c.type);
        EXPECT_EQ(v->DeclaredClass() != nullptr, c.hasClass);
    }
    v->SetTypeFromString(u"TButton");
    // DeclaredClassName gives the registered class's spelling.
    EXPECT_EQ(v->DeclaredClassName(), u"TButton");

    TatVariableInfo *w = r->DeclareVariable(u"V", 0, -1, moNone);
    w->SetTypeFromString(u"tbutton");
    // The names "v" and "V" and the type texts "TButton" and "tbutton" differ only in case, and
    // the declarations still match. The modifier does take part in the comparison, as the next
    // check shows.
    EXPECT_TRUE(w->SameDeclaration(*v));
    w->SetModifier(moConst);
    EXPECT_FALSE(w->SameDeclaration(*v));
}

// Assign copies the name, function flag, arguments, by-ref mask, external library and variables.
// The copied variables are re-parented to dst, and the one argument's index is worked out afresh
// as -1.
TEST(ScriptInfo, RoutineAssignCopiesDeclaration)
{
    TatScriptInfo info(nullptr);
    TatRoutineInfo *src = info.DeclareRoutine(u"Src", nullptr, true);
    src->DeclareVariable(u"a", 5, 0, moVar);
    src->SetResultTypeDecl(u"integer");
    src->SetExternalDll(u"lib.so");
    TatRoutineInfo *dst = info.DeclareRoutine(u"Dst", nullptr, false);
    // After this, two routines in the same info share the name "Src".
    dst->Assign(*src);
    EXPECT_EQ(dst->Name(), u"Src");
    EXPECT_TRUE(dst->IsFunction());
    EXPECT_EQ(dst->ArgCount(), 1);
    EXPECT_EQ(dst->ByRefArgMask(), 1);
    EXPECT_EQ(dst->ExternalDll(), u"lib.so");
    ASSERT_EQ(dst->Variables().Count(), 1);
    EXPECT_EQ(dst->Variables()[0]->VarName(), u"a");
    EXPECT_EQ(dst->Variables()[0]->Routine(), dst);
    EXPECT_EQ(dst->Variables()[0]->VarIndex(), -1);

    // Items made by the collection itself (as a loader does) know where they belong.
    TatVariableInfo *loaded = dst->Variables().Add();
    // An item created by Add on a routine's collection already points to that routine and to the
    // script info that owns it.
    EXPECT_EQ(loaded->Routine(), dst);
    EXPECT_FALSE(loaded->Global());
    EXPECT_EQ(loaded->ScriptInfo(), &info);
    // Items added to Globals are global and point to the same script info.
    TatVariableInfo *global = info.Globals().Add();
    EXPECT_TRUE(global->Global());
    EXPECT_EQ(global->ScriptInfo(), &info);
}

// Variable values are reachable only while their routine runs; globals always.
TEST(ScriptInfo, RunTimeValueOfVariables)
{
    FakeScripter link;
    TestScript ts(&link);
    // The assembled layout is: one global slot, then a jump over Probe's body, then Probe, then
    // Main at the label. Running from the entry therefore executes only Main.
    CodeAssembler a(ts.script);
    a.Slot(inGlobalPrepare, 1);
    a.Jump(inJump, u"main");
    // Probe gets two local slots. Result is declared first and gets slot 0; loc gets slot 1, the
    // slot the store and push below use.
    TSimplifiedCode &probe = a.Prepare(u"Probe", 2);
    TatRoutineInfo *probeInfo = ts.script.ScriptInfo().RoutineByName(u"Probe");
    probeInfo->DeclareVariable(u"Result", 0, -1, moNone);
    TatVariableInfo *local = probeInfo->DeclareVariable(u"loc", 0, -1, moNone);
    a.PushInt(41);
    a.Slot(inStoreVar, 1);
    // While Probe runs, the host function reads loc, which holds 41 from the store. It then writes
    // 42, which the inPushVar after the call returns as the result.
    HostFn inspect{[&](TatVirtualMachine &) {
        EXPECT_EQ(local->Value().toInteger(), 41);
        local->SetValue(Variant(std::int64_t(42)));
    }};
    // vInteger -1 and a reference to method 0 of class 0 make this a host call. Its procedure is
    // filled in later, once addressing has been solved.
    TSimplifiedCode &call = a.Op(inCallClassProc);
    call.vInteger = -1;
    call.vSave2() = EncodeMemberReference(0, 0, mkMethod);
    a.Slot(inPushVar, 1);
    a.Op(inRet);
    a.Label(u"main");
    a.Prepare(u"Main", 0);
    a.Op(inRet);
    a.Finish();
    (void)probe;

    // The global is declared after Finish and still gets a value before any routine has run.
    TatVariableInfo *global = ts.script.ScriptInfo().DeclareGlobal(u"G", 0, -1, moNone);
    global->SetValue(Variant(u"kept"));
    EXPECT_TRUE(ts.vm().Initialized()) << "reading a global sets up the global area";
    EXPECT_EQ(global->Value().toUString(), u"kept");

    // No routine is running, so reading Probe's local must throw rather than return a stale slot.
    try {
        local->Value();
        FAIL();
    } catch (const EatScriptInfoError &e) {
        EXPECT_EQ(e.message(), u"ScriptInfo ERROR\r\nVariable 'loc' is only available while routine 'Probe' is running");
    }

    // Addressing is solved again here, before vProc is assigned below, so the solving step does
    // not replace that assignment.
    ts.script.SetSolvedAddressing(false);
    ts.vm().SolveAbsoluteAddressing();
    call.vProc = inspect.proc(); // bound after solving: no registry class behind it
    // The result is the 42 written by the host function: store 41, the function overwrites it with
    // 42, then slot 1 is pushed and returned.
    EXPECT_EQ(ts.vm().ExecuteSubroutine(u"Probe").toInteger(), 42);

    // Seen from another routine.
    TatVariableInfo *mainVar = ts.script.ScriptInfo().RoutineByName(u"Main")->DeclareVariable(u"m", 0, -1, moNone);
    // Only the function body changes. The procedure already bound to the call stays, so the next
    // run calls this body.
    inspect.fn = [&](TatVirtualMachine &) {
        try {
            // Main is not running while Probe runs. Reading its variable names both routines in
            // the error.
            mainVar->Value();
            ADD_FAILURE();
        } catch (const EatScriptInfoError &e) {
            EXPECT_EQ(e.message(), u"ScriptInfo ERROR\r\nVariable 'm' of routine 'Main' is not available during "
                                   u"execution of routine 'Probe'");
        }
        try {
            // Writing the same variable fails too, but with a message worded differently from the
            // read path.
            mainVar->SetValue(Variant());
            ADD_FAILURE();
        } catch (const EatScriptInfoError &e) {
            EXPECT_EQ(e.message(),
                      u"ScriptInfo ERROR\r\nVariable 'm' is not available during execution of routine 'Main'");
        }
    };
    ts.vm().ExecuteSubroutine(u"Probe");
    EXPECT_EQ(global->Value().toUString(), u"kept") << "globals survive executions";
}

} // namespace
} // namespace tarn

namespace tarn {
namespace {

using namespace tarn::test;

// Implicit class references bind by name when the registry order changed.
TEST(ScriptInfo, ImplicitClassReferences)
{
    // The recording link keeps only its last EnsureImplicitClass call, as "Class.index", then "m:"
    // or "p:", then the implicit class name.
    struct Recording : FakeScripter {
        void EnsureImplicitClass(TatClass *cls, int index, bool isMethod, const UString &className) override
        {
            seen = ClassName(cls) + u"." + IntToUStr(index) + (isMethod ? u"m:" : u"p:") + className;
        }
        UString seen;
    } link;
    FakeClass a{u"TA"}, b{u"TB"};
    // In TB, Other is method 0 and Make is method 1; Owner is property 0.
    b.methods = {{u"Other", {}, {}}, {u"Make", {}, {}}};
    b.properties = {{u"Owner", {}, {}}};
    link.classes = {&a, &b};
    TestScript ts(&link);
    TatClassRefs refs(&ts.script);
    // The stored member index 0 is not what decides the binding: "make" under class "tb" matches
    // by name, ignoring case. That is why the recorded index is 1, Make's index.
    refs.Add(3, 0, 0, true, u"TResult", u"make", u"tb")->CheckLoaded(); // stored at TB index 0, method 0
    EXPECT_EQ(link.seen, u"TB.1m:TResult");
    refs.Add(3, 0, 1, false, u"TOwner", u"Owner", u"TB")->CheckLoaded();
    EXPECT_EQ(link.seen, u"TB.0p:TOwner");
    // Index reports an entry's position within the collection.
    EXPECT_EQ(refs.Count(), 2);
    EXPECT_EQ(refs[1]->Index(), 1);
    try {
        // TB has no member named Missing, so CheckLoaded throws, with the load error and the
        // lookup error joined in the message.
        refs.Add(0, 0, 0, false, u"T", u"Missing", u"TB")->CheckLoaded();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u"Error loading implicit class reference.\r\nError in loaded compiled code: Property "
                               u"\"TB.Missing\" not registered");
    }
    // The class TGone is not registered, so resolving the reference fails as well.
    EXPECT_THROW(refs.Add(0, 0, 0, false, u"T", u"X", u"TGone")->CheckLoaded(), Exception);
}

} // namespace
} // namespace tarn
