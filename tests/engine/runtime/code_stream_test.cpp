// The compiled-code stream: its byte layout, the round trip into a scripter whose registry
// is ordered differently, and the refusal of truncated, corrupted and foreign input.
#include "code_assembler.h"
#include "engine/runtime/code_stream.h"
#include "machine_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace tarn::test {
namespace {

// Reads a little-endian 32-bit value from b[at] to b[at + 3], with no bounds check, so the caller
// keeps at + 3 inside b. For example, the bytes 04 00 00 00 give 4.
std::uint32_t u32At(const TBytes &b, size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// Writes v over b[at] to b[at + 3] as four little-endian bytes, the inverse of u32At. It plants
// bad counts and lengths into an otherwise valid stream.
void putU32(TBytes &b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Two registries holding the same classes and members in different orders.
struct Registry {
    // When reversed is set, both TBar's method order and the class order are swapped. Add and TBar
    // then get indices that differ from the unreversed registry's, which the round-trip test
    // asserts before relying on it.
    explicit Registry(bool reversed)
    {
        // Doubles the call's single integer argument, so Twice(21) returns 42 and Twice(5) returns
        // 10.
        twice.fn = [](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(m.GetInputArgAsInteger(0) * 2)); };
        add.fn = [](TatVirtualMachine &m) {
            m.ReturnOutputArg(Variant(m.GetInputArgAsInteger(0) + m.GetInputArgAsInteger(1)));
        };
        bar.methods = {{u"Twice", twice.proc()}, {u"Add", add.proc()}};
        if (reversed)
            std::swap(bar.methods[0], bar.methods[1]);
        // TFoo has no methods and exists only to shift TBar's class index when the order is
        // reversed.
        link.classes = reversed ? std::vector<FakeClass *>{&bar, &foo} : std::vector<FakeClass *>{&foo, &bar};
        // barObject is the only default instance, so the instance number 0 written by callBar
        // refers to it.
        link.defaultInstances = {&barObject};
    }
    int classIndex(const UString &name) const { return FindClassIndexNear(link, 0, name); }
    int methodIndex(const UString &name)
    {
        // Always searches within TBar, the only class with methods.
        return FindMethodIndexNear(link, reinterpret_cast<TatClass *>(&bar), 0, name);
    }

    HostFn twice, add;
    FakeClass foo{u"TFoo"}, bar{u"TBar"};
    FakeObject barObject{&bar};
    FakeScripter link;
};

// Emits one inCallProc on default instance 0 that consumes args operands. The bound form packs the
// building registry's method and class indices into vSave2. The late-bound form stores only
// mkMethod and leaves the names in vString and vString2.
void callBar(CodeAssembler &a, Registry &r, const UString &method, int args, bool lateBound = false)
{
    TSimplifiedCode &c = a.Op(inCallProc);
    c.vInteger = 0; // the scripter's default instance 0
    c.vByte = std::uint8_t(args);
    c.vSmallInt = 1;
    c.vString = method;
    c.vString2 = u"TBar";
    // The indices come from whichever registry the program is built against. A stream carrying
    // them must still reach the right methods when loaded into a registry of another order.
    c.vSave2() = lateBound ? mkMethod : EncodeMemberReference(r.methodIndex(method), r.classIndex(u"TBar"), mkMethod);
}

// Main block: Twice(21) + Add(1, 2) + the late-bound Twice(5), kept in a global.
void buildProgram(TatScript &s, Registry &r)
{
    CodeAssembler a(s);
    // Reserves the one global slot, later declared as Total, before control jumps over Helper to
    // main.
    a.At(3).Slot(inGlobalPrepare, 1);
    a.Jump(inJump, u"main");
    // Helper is never called. It exists so that routine information with an argument count, a
    // by-ref mask, a var modifier and a result type goes through save and load.
    a.Prepare(u"Helper", 1, 2, true);
    a.Op(inRet);
    a.Label(u"main");
    a.At(40).Prepare(u"Main", 0);
    a.PushInt(21);
    callBar(a, r, u"Twice", 1);
    a.Slot(inPushOutput, 0);
    a.PushInt(1);
    a.PushInt(2);
    callBar(a, r, u"Add", 2);
    a.Slot(inPushOutput, 0);
    // The stack then holds 42 and 3, which sum to 45. The late-bound Twice(5) adds 10, for 55.
    a.Op(inOperAdd);
    a.PushInt(5);
    callBar(a, r, u"Twice", 1, true);
    a.Slot(inPushOutput, 0);
    a.Op(inOperAdd);
    // Storing and then pushing makes the returned value come from the global Total.
    a.Slot(inStoreGlobalVar, 0);
    a.Slot(inPushGlobalVar, 0);
    a.Op(inRet);
    TatScriptInfo &info = s.ScriptInfo();
    info.DeclareGlobal(u"Total", 3, -1, moNone);
    TatRoutineInfo *helper = info.RoutineByName(u"Helper");
    helper->SetArgCount(2);
    // Mask 2 sets bit 1, matching Variables()[1], which is given moVar on the next line.
    helper->SetByRefArgMask(2);
    helper->Variables()[1]->SetModifier(moVar);
    helper->SetResultTypeDecl(u"Integer");
    info.SetMainRoutineName(u"Main");
    info.SetScriptClassName(u"TMyScript");
    info.SetBehavior(sbNormal);
    // The first field marks the unit as default, the third as script, and the last (12) is its
    // declaration position, checked again after loading.
    s.UsedUnitList().Add() = TatUsedUnitItem{true, u"SysUtils", false, 12};
    a.Finish();
}

TEST(CodeStream, RoundTripIntoRegistryOfAnotherOrderRunsTheSame)
{
    Registry first(false), second(true);
    // These two assertions guard the premise: without differing indices the round trip would prove
    // nothing.
    ASSERT_NE(first.methodIndex(u"Add"), second.methodIndex(u"Add"));
    ASSERT_NE(first.classIndex(u"TBar"), second.classIndex(u"TBar"));

    TestScript original(&first.link);
    buildProgram(original.script, first);
    EXPECT_EQ(describe(original.vm().Execute()), "Integer:55");
    TBytes bytes;
    original.script.SaveCodeToStream(bytes);

    TestScript loaded(&second.link);
    loaded.script.LoadCodeFromStream(bytes);
    EXPECT_TRUE(loaded.script.Compiled());
    // The test expects a freshly loaded script to have these two flags cleared even though it is
    // compiled.
    EXPECT_FALSE(loaded.script.SolvedAddressing());
    EXPECT_FALSE(loaded.vm().FastSolving());
    EXPECT_EQ(describe(loaded.vm().Execute()), "Integer:55");
    // SysUtils was saved with its default flag set, and loading hands it to the new registry under
    // that marking.
    EXPECT_EQ(second.link.loadedUnits, std::vector<UString>{u"SysUtils(default)"});

    // What was loaded saves to the same bytes.
    TBytes again;
    loaded.script.SaveCodeToStream(again);
    // Byte equality, even though the second registry orders things differently, shows that
    // re-saving does not pick up the second registry's indices.
    EXPECT_EQ(again, bytes);
}

TEST(CodeStream, ScriptInformationIsRestored)
{
    Registry r(false);
    TestScript original(&r.link);
    buildProgram(original.script, r);
    TBytes bytes;
    original.script.SaveCodeToStream(bytes);

    TestScript loaded(&r.link);
    loaded.script.LoadCodeFromStream(bytes);
    const TatScriptInfo &info = loaded.script.ScriptInfo();
    // Two routines are expected: Helper and Main.
    ASSERT_EQ(info.Routines().Count(), 2);
    EXPECT_EQ(info.MainRoutineName(), u"Main");
    EXPECT_EQ(info.ScriptClassName(), u"TMyScript");
    EXPECT_EQ(info.CodeSize(), loaded.script.CodeSize());
    ASSERT_EQ(info.Globals().Count(), 1);
    EXPECT_EQ(info.Globals()[0]->VarName(), u"Total");
    EXPECT_EQ(info.Globals()[0]->DeclarationSourcePos(), 3);

    // The lookup uses lower case "helper", so RoutineByName matches without regard to case.
    const TatRoutineInfo *helper = info.RoutineByName(u"helper");
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(helper->IsFunction());
    EXPECT_EQ(helper->ArgCount(), 2);
    EXPECT_EQ(helper->ByRefArgMask(), 2);
    EXPECT_EQ(helper->ResultTypeDecl(), u"Integer");
    ASSERT_EQ(helper->Variables().Count(), 2);
    // The name arg1 was never given by the builder, so it comes from the save/load path itself.
    EXPECT_EQ(helper->Variables()[1]->VarName(), u"arg1");
    EXPECT_EQ(helper->Variables()[1]->Modifier(), moVar);
    ASSERT_NE(helper->DeclarationInstruction(), nullptr);
    EXPECT_EQ(helper->DeclarationInstruction()->OpCode, inPrepare);
    EXPECT_EQ(helper->DeclarationInstruction()->vString, u"Helper");
    ASSERT_EQ(loaded.script.UsedUnitList().Count(), 1);
    EXPECT_EQ(loaded.script.UsedUnitList()[0].DeclSourcePos, 12);
}

TEST(CodeStream, LayoutOfHeaderRecordsAndInstructions)
{
    FakeClass foo(u"TFoo");
    FakeScripter link;
    link.classes = {&foo};
    // One implicit-class entry, so the header's class count is 1. Its third field, true, shows up
    // as byte 8 of the class record.
    link.implicitClasses = {{0, 0, true, u"TFoo", u"Item", 0, u"TFoo"}};
    foo.methods = {{u"Item", {}}};
    TestScript ts(&link);
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.At(4).PushInt(0x1122334455667788LL).vString2 = u"xy";
    a.Op(inRet);
    ts.script.UsedUnitList().Add() = TatUsedUnitItem{false, u"Ab", true, 7};
    a.Finish();
    TBytes b;
    ts.script.SaveCodeToStream(b);

    ASSERT_GT(b.size(), kCodeStreamHeaderSize);
    // The signature is 25 UTF-16 units, filling bytes 0 to 49, so the version byte sits at 50.
    EXPECT_EQ(UString(reinterpret_cast<const char16_t *>(b.data()), 25), UString(u"atPascal Executable File\x1A"));
    EXPECT_EQ(b[50], 4);
    EXPECT_EQ(u32At(b, 52), 1u); // implicit classes
    EXPECT_EQ(u32At(b, 56), 1u); // used units
    const std::uint32_t infoSize = u32At(b, 60);
    // Bytes 64 to 91 are all zero, so the header ends at 92, where the first record begins.
    for (size_t i = 64; i < 92; ++i)
        EXPECT_EQ(b[i], 0) << i;

    // Offsets 12, 16 and 24 hold the lengths of the three strings. Each string has 4 UTF-16 units,
    // so the strings take 3 × 8 = 24 bytes.
    size_t at = 92; // class record: 28 bytes, then "TFoo", "Item", "TFoo"
    EXPECT_EQ(b[at + 8], 1);
    EXPECT_EQ(u32At(b, at + 12), 4u);
    EXPECT_EQ(u32At(b, at + 16), 4u);
    EXPECT_EQ(u32At(b, at + 24), 4u);
    at += 28 + 2 * 12;
    // The unit record is 12 bytes: name length 2 at 0, default flag 0 at 4, script flag 1 at 5,
    // and position 7 at 8. "Ab" then takes 4 bytes, and the script information takes infoSize
    // bytes.
    EXPECT_EQ(u32At(b, at), 2u); // unit record: name length, default, script, padding, position
    EXPECT_EQ(b[at + 4], 0);
    EXPECT_EQ(b[at + 5], 1);
    EXPECT_EQ(u32At(b, at + 8), 7u);
    at += 12 + 2 * 2 + infoSize;

    // First instruction: inPrepare "Main"; the second is the integer push.
    EXPECT_EQ(u32At(b, at), 4u);
    EXPECT_EQ(b[at + 8], inPrepare);
    at += 32 + 2 * 4;
    // The integer push has an empty vString (length 0) and a 2-unit vString2 ("xy").
    EXPECT_EQ(u32At(b, at), 0u);
    EXPECT_EQ(u32At(b, at + 4), 2u);
    EXPECT_EQ(b[at + 8], inPushInteger);
    EXPECT_EQ(u32At(b, at + 12), PackSourcePos(1, 4)); // expanded position: line 1, column 4
    // The 64-bit constant is stored at offsets 24 to 31, low 32 bits first.
    EXPECT_EQ(u32At(b, at + 24), 0x55667788u);         // overlay, low half first
    EXPECT_EQ(u32At(b, at + 28), 0x11223344u);
    // String data starts right after the fixed 32 bytes, little-endian, so 'x' is the first byte.
    EXPECT_EQ(b[at + 32], u'x');
    // The stream ends after "xy" (4 bytes) and inRet's 32-byte record, which has no strings.
    EXPECT_EQ(b.size(), at + 32 + 4 + 32); // "xy", then inRet
}

// A small valid stream for the corruption cases.
TBytes sampleStream()
{
    // The sample has no implicit classes and no units, so its first instruction starts at 92 +
    // infoSize. The corruption cases rely on this.
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 1);
    a.PushStr(u"abc");
    a.Op(inRet);
    a.Finish();
    return ts.script.CodeStream();
}

TEST(CodeStream, EveryTruncationIsRefusedOrLoadsWithoutHarm)
{
    const TBytes full = sampleStream();
    // Tries every strict prefix, from the empty stream up to one byte short of the full one.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        TestScript ts;
        TBytes part(full.begin(), full.begin() + std::ptrdiff_t(n));
        try {
            ts.script.LoadCodeFromStream(part);
            // Only a cut at a record boundary (or one byte after it) leaves a valid stream.
            EXPECT_TRUE(ts.script.Compiled());
        } catch (const EatInternalError &e) {
            // rfind with start 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(e.message().rfind(u"INTERNAL ERROR\r\n", 0), 0u);
            EXPECT_FALSE(ts.script.Compiled());
            // A refused load must leave neither compiled state nor an instruction list behind.
            EXPECT_EQ(ts.script.FirstInstruction(), nullptr);
        }
    }
}

TEST(CodeStream, CorruptedStreamsGiveInternalErrors)
{
    const TBytes good = sampleStream();
    // The header is 92 bytes and the sample has no class or unit records, so the first instruction
    // follows the script information directly.
    const size_t firstInstruction = 92 + u32At(good, 60);
    struct Case {
        const char *name;
        std::function<void(TBytes &)> corrupt;
        const char16_t *message;
    };
    // A length with the top bit set is refused outright. 0x10000000 passes that check and fails
    // only when the read runs out of bytes. Byte 92 is the first byte of the script information,
    // so flipping it breaks that block's marker.
    const std::vector<Case> cases = {
        {"version 3", [](TBytes &b) { b[50] = 3; }, u"3 not is a valid executable file version, expected 4"},
        {"signature", [](TBytes &b) { b[2] = 'T'; }, u"Invalid executable file signature"},
        {"short header", [](TBytes &b) { b.resize(60); }, u"Unable to read stream (Stream read error)"},
        {"class count", [](TBytes &b) { putU32(b, 52, 0x7FFFFFFF); }, u"Unable to read stream (Invalid class record count)"},
        {"unit count", [](TBytes &b) { putU32(b, 56, 0xFFFFFFFF); }, u"Unable to read stream (Invalid unit record count)"},
        {"info size", [](TBytes &b) { putU32(b, 60, std::uint32_t(b.size())); },
         u"Unable to read stream (Invalid script information size)"},
        {"opcode", [&](TBytes &b) { b[firstInstruction + 8] = 200; }, u"Unable to read stream (Invalid instruction code 200)"},
        {"string length", [&](TBytes &b) { putU32(b, firstInstruction, 0x80000000u); },
         u"Unable to read stream (Invalid string length)"},
        {"long string", [&](TBytes &b) { putU32(b, firstInstruction, 0x10000000u); },
         u"Unable to read stream (Stream read error)"},
        {"info marker", [](TBytes &b) { b[92] ^= 0xFF; }, u"Unable to read stream (Invalid script information)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bytes = good;
        c.corrupt(bytes);
        TestScript ts;
        try {
            ts.script.LoadCodeFromStream(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EatInternalError &e) {
            EXPECT_EQ(e.message(), u"INTERNAL ERROR\r\n" + UString(c.message));
        }
        // Whatever the failure, the script must not be left compiled.
        EXPECT_FALSE(ts.script.Compiled());
    }
}

// Found by fuzzing: a run that failed left the machine pointing at its failing record;
// loading other code freed that record, and an error while binding the new code read the
// position from it.
TEST(CodeStream, ErrorWhileBindingLoadedCodeHasNoStalePosition)
{
    Registry r(false);
    TBytes twice;
    {
        // The call stream is built and saved by a separate script, so its bytes still name Twice
        // after r.bar.methods is emptied below.
        TestScript other(&r.link);
        CodeAssembler a(other.script);
        a.Prepare(u"Main", 0);
        a.PushInt(21);
        callBar(a, r, u"Twice", 1);
        a.Slot(inPushOutput, 0);
        a.Op(inRet);
        a.Finish();
        other.script.SaveCodeToStream(twice);
    }
    TestScript ts(&r.link);
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    // Position 30 is given to the failing division so that a stale position would be visible in
    // the later error's Row and Col.
    a.At(30).PushInt(1);
    a.PushInt(0);
    a.Op(inOperDiv);
    a.Op(inRet);
    a.Finish();
    // Division by zero leaves this run failed before the other code is loaded.
    EXPECT_THROW(ts.vm().Execute(), EatScripterRuntime);

    r.bar.methods.clear(); // the loaded call names a method that is gone
    ts.script.LoadCodeFromStream(twice);
    try {
        ts.vm().Execute();
        ADD_FAILURE() << "ran";
    } catch (const EatScripterRuntime &e) {
        EXPECT_NE(e.OriginalMessage().find(u"not registered"), UString::npos);
        // Zero row and column show the binding error reports no position rather than the freed
        // record's position 30.
        EXPECT_EQ(e.Row(), 0);
        EXPECT_EQ(e.Col(), 0);
    }
}

TEST(CodeStream, OneTrailingByteIsTolerated)
{
    TBytes bytes = sampleStream();
    // A single extra byte after a complete stream is accepted, and the code still runs to its
    // result.
    bytes.push_back(0x5A);
    TestScript ts;
    ts.script.LoadCodeFromStream(bytes);
    EXPECT_EQ(describe(ts.vm().Execute()), "UnicodeString:abc");
}

TEST(CodeStream, FilesAndTheirFailures)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.PushInt(7);
    a.Op(inRet);
    a.Finish();
    // The file goes in gtest's temporary directory and is removed after the round trip.
    const std::string path = ::testing::TempDir() + "code_stream_test.pcode";
    ts.script.SaveCodeToFile(fromUtf8(path));
    TestScript loaded;
    loaded.script.LoadCodeFromFile(fromUtf8(path));
    EXPECT_EQ(describe(loaded.vm().Execute()), "Int64:7");
    std::remove(path.c_str());

    // The directory is expected not to exist, so the save fails, and its message names the full
    // path.
    const UString bad = u"/nonexistent-dir/x.pcode";
    try {
        ts.script.SaveCodeToFile(bad);
        ADD_FAILURE() << "saved";
    } catch (const EatInternalError &e) {
        EXPECT_EQ(e.message(), u"INTERNAL ERROR\r\nUnable to save file " + bad);
    }
    // The same missing path also makes loading fail with EatInternalError.
    EXPECT_THROW(loaded.script.LoadCodeFromFile(bad), EatInternalError);
}

TEST(CodeStream, LoadingWhileRunningIsRefused)
{
    HostFn reload;
    FakeClass k(u"TK");
    k.methods = {{u"Reload", reload.proc()}};
    FakeScripter link;
    link.classes = {&k};
    FakeObject o(&k);
    link.defaultInstances = {&o};
    TestScript running(&link);
    CodeAssembler a(running.script);
    a.Prepare(u"Main", 0);
    TSimplifiedCode &c = a.Op(inCallProc);
    c.vString = u"Reload";
    c.vSmallInt = 1;
    // Method 0 of class 0 is Reload, the only registered member, so the call reaches it.
    c.vSave2() = EncodeMemberReference(0, 0, mkMethod);
    a.Op(inRet);
    a.Finish();
    // Reload replaces the code of the very script whose call is in progress. The refusal is raised
    // inside the host call and comes back as a runtime error from Execute.
    reload.fn = [&](TatVirtualMachine &) { running.script.LoadCodeFromStream(sampleStream()); };
    EXPECT_EQ(runtimeOutcome([&] { return running.vm().Execute(); }),
              "!Cannot load code from stream while script is running.");
}

} // namespace
} // namespace tarn::test

#include "../../fuzz/fuzz_registry.h"
#include "engine/runtime/console_machine.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tarn::test {
namespace {

// The inputs the fuzzer once failed on and its seeds, replayed the way the fuzz target
// runs them: each loads or is refused with EatInternalError, and what loads runs to an
// end under a step budget.
TEST(CodeStream, FuzzFindingsStayFixed)
{
    // TARN_SOURCE_DIR must point at the source tree, since the regression and seed files are read
    // from there.
    const char *root = std::getenv("TARN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    int files = 0;
    for (const char *dir : {"tests/fuzz/regressions", "tests/fuzz/seeds"}) {
        for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(root) / dir)) {
            SCOPED_TRACE(entry.path().string());
            ++files;
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream out;
            std::istringstream in;
            // Each input gets a fresh registry and a console machine bound to string streams, so
            // script output goes to out and input comes from the empty in.
            fuzz::FuzzRegistry registry;
            TatScript script(&registry, TatConsoleMachine::Factory(out, in));
            try {
                script.LoadCodeFromStream(file);
            } catch (const EatInternalError &) {
                // Being refused at load is an accepted outcome, and such an input is not run.
                continue;
            }
            TatVirtualMachine &vm = *script.VirtualMachine();
            int steps = 0;
            // The hook counts steps and throws after 5000, so an endless loop still ends.
            // SetCallExecHookEvent(true) turns the hook's calls on.
            vm.OnExecHook = [&steps](TatVirtualMachine &) {
                if (++steps > 5000)
                    throw Exception(u"budget");
            };
            vm.SetCallExecHookEvent(true);
            try {
                vm.Execute();
            } catch (const Exception &) {
            }
            EXPECT_FALSE(vm.Running());
        }
    }
    // At least 8 files must be replayed, so empty or missing directories cannot make the test pass
    // trivially.
    EXPECT_GE(files, 8);
}

} // namespace
} // namespace tarn::test
