// External routines: registration as methods of "_DLL_", calls into libc, libm and a library
// built with the tests (by-reference arguments included), refusal while not allowed, and the
// errors of loading and lookup.
#include "host_test_util.h"

#include "engine/host/dll_call.h"
#include "engine/runtime/code_assembler.h"
#include "engine/runtime/variant_test_util.h"

namespace tarn {
namespace {

using test::CodeAssembler;
using test::TestRegistry;
using test::TestScript;

// Path of the library built with the tests, given to the build as TARN_TEST_EXTLIB; routines
// declared with it call exports such as ext_add_to and ext_double_both.
const UString kExtLib = fromUtf8(TARN_TEST_EXTLIB);

// What program start-up does, so that the name "_DLL_" resolves.
const bool registered = [] {
    RegisterDLLLibrary();
    // Runs at static initialization, before any test; the flag gives the first test something to
    // assert so a missing registration fails there.
    return true;
}();

// One declared parameter: `type` is a type name read by SetTypeFromString, and `byRef` declares
// the parameter with moVar, as a var parameter.
struct Param {
    const char16_t *name;
    const char16_t *type;
    bool byRef = false;
};

// Declares an external routine the way the compiler records it, registers it, then gives
// the script's routine the '@' name the compiler gives it.
TatRoutineInfo *declareExternal(TatScripterRegistry &r, TatScript &s, const UString &name, const UString &dll,
                                std::vector<Param> params, const UString &resultType = {},
                                const UString &exportName = {})
{
    // The third argument is true only when a result type is given, so a routine without one is a
    // procedure; ext_double_both later shows ResultDataType tkNone.
    TatRoutineInfo *routine = s.ScriptInfo().DeclareRoutine(name, nullptr, !resultType.empty());
    // Each parameter takes its position as its index, and a by-reference one sets that bit of the
    // method's ByRefArgMask: x alone gives 1, d and n together give 3.
    for (size_t i = 0; i < params.size(); ++i)
        routine->DeclareVariable(params[i].name, -1, int(i), params[i].byRef ? moVar : moNone)
            ->SetTypeFromString(params[i].type);
    if (!resultType.empty()) {
        routine->DeclareVariable(u"Result", -1, -1, moNone)->SetTypeFromString(resultType);
        routine->SetResultTypeDecl(resultType);
    }
    routine->SetCallingConvention(ccCDecl);
    routine->SetExternalDll(dll);
    // Left empty where the export has the routine's own name (cos, ext_add_to); CStrLen and labs
    // pass "strlen" and "abs".
    routine->SetExternalName(exportName);
    // Registration comes before the rename, so the method of "_DLL_" carries the plain name while
    // the routine itself becomes "@name", the name the refusal message quotes.
    RegisterExternalRoutine(r, s, *routine);
    routine->SetName(u"@" + name);
    return routine;
}

struct DllFixture {
    TestRegistry r;
    TestScript ts{&r};
    // The class behind the default instance "_DLL_"; registration adds one method to it per
    // external routine.
    TatClass *dllClass() { return r.ClassByName(u"TatDLL"); }

    // Calls the method `name` of "_DLL_" with the body's pushed arguments; returns the
    // result, or the failure's message before its decoration.
    std::string call(const UString &name, int args, int locals, const std::function<void(CodeAssembler &)> &push,
                     const std::function<void(CodeAssembler &)> &after = {})
    {
        // Runs in a fresh script each time so that nothing left from an earlier call is reused.
        TestScript run(&r);
        // Routines are looked up in the declaring script; the call runs in another one.
        CodeAssembler a(run.script);
        // Tests number their locals from 1, so one extra slot is reserved.
        a.Prepare(u"T", locals + 1, 0);
        push(a);
        TatClass *cls = dllClass();
        // The call names the "_DLL_" default instance by index, the argument count, and the method
        // both by name and by encoded method and class index.
        TSimplifiedCode &c = a.Op(inCallProc);
        c.vInteger = r.DefaultInstances().IndexOf(u"_DLL_");
        c.vByte = std::uint8_t(args);
        c.vSmallInt = 1;
        c.vString = name;
        c.vString2 = cls->Name();
        c.vSave2() = EncodeMemberReference(cls->MethodByName(name)->Index(), cls->Index(), mkMethod);
        // Without `after` the call's output alone is returned; the by-reference tests pass their
        // own tail so the result and the written-back locals appear in one value.
        if (after)
            after(a);
        else
            a.Slot(inPushOutput, 0);
        a.Op(inRet);
        a.Finish();
        try {
            // describe renders the value as "Type:value", the form of every expected string here.
            return test::describe(run.vm().ExecuteSubroutine(u"T"));
        } catch (const EatScripterRuntime &e) {
            const std::string msg = toUtf8(e.OriginalMessage());
            // find gives npos when the suffix is absent, and substr then keeps the whole message;
            // the leading "!" tells failures from results.
            return "!" + msg.substr(0, msg.find(" when evaluating"));
        }
    }
};

TEST(ExternalCalls, RegistrationMakesMethodsOfTheHiddenLibrary)
{
    ASSERT_TRUE(registered);
    DllFixture f;
    TatRoutineInfo *routine =
        declareExternal(f.r, f.ts.script, u"ext_add_to", kExtLib, {{u"x", u"Integer", true}, {u"y", u"Integer"}},
                        u"Integer");
    ASSERT_NE(f.dllClass(), nullptr);
    const TatMethod *m = f.dllClass()->MethodByName(u"EXT_ADD_TO");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ArgCount(), 2);
    // Declared Integer, yet the method's result type is tkVariant.
    EXPECT_EQ(m->ResultDataType, tkVariant);
    EXPECT_EQ(m->ByRefArgMask, 1);
    EXPECT_EQ(m->Proc.Object, routine);
    ASSERT_NE(f.ts.script.UsedUnitList().FindByName(u"_DLL_"), nullptr);
    EXPECT_TRUE(f.ts.script.UsedUnitList().FindByName(u"_DLL_")->IsDefault);
    const int instance = f.r.DefaultInstances().IndexOf(u"_DLL_");
    ASSERT_GE(instance, 0);
    // LoadLibrary matches "_dll_" against "_DLL_" regardless of case and yields the same instance
    // object.
    EXPECT_EQ(f.r.LoadLibrary(u"_dll_", true, false), f.r.DefaultInstances().GetItem(instance)->Instance());

    declareExternal(f.r, f.ts.script, u"ext_double_both", kExtLib, {{u"d", u"Double", true}, {u"n", u"Int64", true}});
    const TatMethod *proc = f.dllClass()->MethodByName(u"ext_double_both");
    EXPECT_EQ(proc->ResultDataType, tkNone);
    EXPECT_EQ(proc->ByRefArgMask, 3);

    // Removing the library frees the methods of the routines of its current library file.
    auto *dll = static_cast<TatDLL *>(f.r.FindLibraryByClass(TatDLL::StaticClass()));
    // The test deletes the library object itself after removing it.
    f.r.RemoveLibraryInstance(dll, u"_DLL_");
    EXPECT_EQ(f.dllClass()->MethodByName(u"ext_add_to"), nullptr);
    EXPECT_EQ(f.dllClass()->MethodByName(u"ext_double_both"), nullptr);
    delete dll;
}

TEST(ExternalCalls, RefusedUnlessTheHostAllowsThem)
{
    DllFixture f;
    declareExternal(f.r, f.ts.script, u"cos", u"libm.so.6", {{u"x", u"Double"}}, u"Double");
    // The call fails at run time, since AllowDLLCalls is left at its default; the declaration and
    // registration just before it succeed.
    EXPECT_EQ(f.call(u"cos", 1, 0, [](CodeAssembler &a) { a.PushDouble(0); }),
              "!Cannot call external function \"@cos\". DLL calls not allowed in scripter.");
}

TEST(ExternalCalls, CallsIntoSystemLibrariesAndATestLibrary)
{
    DllFixture f;
    f.r.AllowDLLCalls = true;
    declareExternal(f.r, f.ts.script, u"cos", u"libm.so.6", {{u"x", u"Double"}}, u"Double");
    declareExternal(f.r, f.ts.script, u"CStrLen", u"libc.so.6", {{u"s", u"PAnsiChar"}}, u"Integer", u"strlen");
    declareExternal(f.r, f.ts.script, u"ext_wide_len", kExtLib, {{u"s", u"PWideChar"}}, u"Integer");
    declareExternal(f.r, f.ts.script, u"ext_greeting", kExtLib, {}, u"PAnsiChar");
    declareExternal(f.r, f.ts.script, u"ext_negate16", kExtLib, {{u"v", u"SmallInt"}}, u"SmallInt");
    declareExternal(f.r, f.ts.script, u"ext_is_positive", kExtLib, {{u"v", u"Double"}}, u"Boolean");
    struct Case {
        const char16_t *name;
        int args;
        std::function<void(CodeAssembler &)> push;
        const char *result;
    } cases[] = {
        {u"cos", 1, [](CodeAssembler &a) { a.PushInt(0); }, "Double:1"},
        {u"cos", 1, [](CodeAssembler &a) { a.PushStr(u"3,141592653589793"); }, "Double:-1"},
        {u"CStrLen", 1, [](CodeAssembler &a) { a.PushStr(u"hello"); }, "Integer:5"},
        {u"CStrLen", 1, [](CodeAssembler &a) { a.PushInt(12345); }, "Integer:5"},
        {u"ext_wide_len", 1, [](CodeAssembler &a) { a.PushStr(u"\u4e2d\u6587ab"); }, "Integer:4"},
        {u"ext_greeting", 0, [](CodeAssembler &) {}, "UnicodeString:hello"},
        {u"ext_negate16", 1, [](CodeAssembler &a) { a.PushInt(300); }, "Integer:-300"},
        {u"ext_is_positive", 1, [](CodeAssembler &a) { a.PushDouble(0.5); }, "Boolean:True"},
        {u"ext_is_positive", 1, [](CodeAssembler &a) { a.PushDouble(-2); }, "Boolean:False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(f.call(c.name, c.args, 0, c.push), c.result);
    }
}

TEST(ExternalCalls, ByReferenceArgumentsAreWrittenBack)
{
    DllFixture f;
    f.r.AllowDLLCalls = true;
    declareExternal(f.r, f.ts.script, u"ext_add_to", kExtLib, {{u"x", u"Integer", true}, {u"y", u"Integer"}},
                    u"Integer");
    declareExternal(f.r, f.ts.script, u"ext_double_both", kExtLib,
                    {{u"d", u"Double", true}, {u"n", u"Int64", true}});
    // local 1 := 40; ext_add_to(local1, 2) returns 42 and leaves 42 in local 1.
    EXPECT_EQ(f.call(u"ext_add_to", 2, 1,
                     [](CodeAssembler &a) {
                         a.Slot(inStoreVarInteger, 1).vInt64 = 40;
                         a.Slot(inPushVarByRef, 1);
                         a.PushInt(2);
                     },
                     [](CodeAssembler &a) {
                         a.Slot(inPushOutput, 0);
                         a.PushInt(1000);
                         a.Op(inOperMul);
                         a.Slot(inPushVar, 1);
                         a.Op(inOperAdd);
                     }),
              "Int64:42042");
    // d goes from 1.25 to 2.5 and n from 2^40 to 2^41 = 2199023255552, read back from locals 1 and
    // 2 after the call.
    EXPECT_EQ(f.call(u"ext_double_both", 2, 2,
                     [](CodeAssembler &a) {
                         a.Slot(inStoreVarDouble, 1).vDouble = 1.25;
                         a.Slot(inStoreVarInteger, 2).vInt64 = 1LL << 40;
                         a.Slot(inPushVarByRef, 1);
                         a.Slot(inPushVarByRef, 2);
                     },
                     [](CodeAssembler &a) {
                         a.Slot(inPushVar, 1);
                         a.PushStr(u"/");
                         a.Op(inOperConcat);
                         a.Slot(inPushVar, 2);
                         a.Op(inOperConcat);
                     }),
              "UnicodeString:2.5/2199023255552");
}

TEST(ExternalCalls, LoadingAndLookupErrors)
{
    DllFixture f;
    f.r.AllowDLLCalls = true;
    declareExternal(f.r, f.ts.script, u"missing", u"libtarn_no_such_library.so", {}, u"Integer");
    declareExternal(f.r, f.ts.script, u"nope", u"libc.so.6", {}, u"Integer", u"tarn_no_such_function");
    // The record type fails when the arguments are converted, before abs is ever called.
    declareExternal(f.r, f.ts.script, u"odd", u"libc.so.6", {{u"r", u"TSomeRecord"}}, u"Integer", u"abs");
    declareExternal(f.r, f.ts.script, u"labs", u"libc.so.6", {{u"v", u"Integer"}}, u"Integer", u"abs");
    EXPECT_EQ(f.call(u"missing", 0, 0, [](CodeAssembler &) {}), "!Cannot load library libtarn_no_such_library.so");
    EXPECT_EQ(f.call(u"nope", 0, 0, [](CodeAssembler &) {}),
              "!Function tarn_no_such_function not found in library libc.so.6");
    EXPECT_EQ(f.call(u"odd", 1, 0, [](CodeAssembler &a) { a.PushInt(1); }),
              "!Argument #1 type (TSomeRecord) not supported");
    // "x1" cannot become an Integer; the next call shows that the same routine still works after
    // such a failure.
    EXPECT_EQ(f.call(u"labs", 1, 0, [](CodeAssembler &a) { a.PushStr(u"x1"); }), "!Argument #1 value (x1) not supported");
    EXPECT_EQ(f.call(u"labs", 1, 0, [](CodeAssembler &a) { a.PushInt(-7); }), "Integer:7");
}

} // namespace
} // namespace tarn
