// Verification of loaded compiled code: each hand-built fault is refused at load with the
// instruction it concerns, before anything runs; sound code of every shape loads and runs.
#include "code_assembler.h"
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

using Build = std::function<void(CodeAssembler &)>;

// Builds code in a throwaway script and serialises it. Verification is therefore exercised only by
// the later load into another script.
TBytes streamOf(const Build &build)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    build(a);
    a.Finish();
    TBytes bytes;
    ts.script.SaveCodeToStream(bytes);
    return bytes;
}

// The load error's text, or "" when the code loads.
UString loadError(const Build &build)
{
    // A fresh script each time, so a refused load can be checked for leaving no compiled code and
    // no first instruction.
    TestScript loaded;
    try {
        loaded.script.LoadCodeFromStream(streamOf(build));
    } catch (const EatInternalError &e) {
        EXPECT_FALSE(loaded.script.Compiled());
        EXPECT_EQ(loaded.script.FirstInstruction(), nullptr);
        return e.message();
    }
    return u"";
}

// Instruction numbers count from 0 across the whole code, global prelude included.
UString refused(const char16_t *what, int at)
{
    return u"INTERNAL ERROR\r\nUnable to read stream (Invalid compiled code: " + UString(what) + u" at instruction " +
           IntToUStr(at) + u")";
}

// Globals with a computed constant, a jump to the main block, a routine with an argument,
// a try block, a case-like test and a call: the shapes the compiler emits.
void soundProgram(CodeAssembler &a)
{
    a.Slot(inGlobalPrepare, 1);
    a.PushInt(5); // a constant computed before the main block
    a.Slot(inStoreGlobalVar, 0);
    a.Jump(inJump, u"main");
    a.Prepare(u"Twice", 1, 1);
    a.Slot(inPushVar, -1);
    a.Slot(inPushVar, -1);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0);
    a.Slot(inPushVar, 0);
    a.Op(inRet);
    a.Label(u"main");
    a.Prepare(u"Main", 1);
    // The handler is at fin and the block ends at end. The normal flow runs through both: global
    // 40 + 2 gives 42 into local 0.
    a.Try(inTryFinally, u"fin", u"end");
    a.PushInt(20);
    // Twice(20) adds its argument slot -1 to itself and returns 40 through local 0.
    a.Call(u"Twice", 1);
    a.Slot(inPushOutput, 0);
    a.Slot(inStoreGlobalVar, 0);
    a.Label(u"fin");
    a.Slot(inPushGlobalVar, 0);
    a.PushInt(2);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0);
    a.Label(u"end");
    a.PushInt(42);
    TSimplifiedCode &test = a.Jump(inVarTest, u"done"); // local 0 = 42: skip the reset
    test.vInteger2 = 0;
    test.vByte = 1;
    a.PushInt(0);
    a.Slot(inStoreVar, 0);
    a.Label(u"done");
    a.Slot(inPushVar, 0);
    a.Op(inRet);
}

TEST(CodeVerifier, SoundCodeLoadsAndRuns)
{
    TestScript loaded;
    loaded.script.LoadCodeFromStream(streamOf(soundProgram));
    EXPECT_EQ(describe(loaded.vm().Execute()), "Int64:42");
}

TEST(CodeVerifier, FaultsAreRefusedWithTheirInstruction)
{
    struct Case {
        const char *name;
        Build build;
        const char16_t *what;
        int at;
    };
    const std::vector<Case> cases = {
        {"with object feeding a call of a script routine (a jump to a script value)",
         [](CodeAssembler &a) {
             a.Prepare(u"P", 0);
             a.Op(inRet);
             a.Prepare(u"Main", 1);
             // Instruction numbers: P's Prepare 0, inRet 1, Main's Prepare 2, this store 3,
             // inWithObject 4. The error is therefore reported at 4, because a script routine call
             // follows.
             a.Slot(inStoreVarInteger, 0).vInt64 = 4096;
             a.Slot(inWithObject, 0);
             a.Call(u"P", 0);
             a.Op(inRet);
         },
         u"with object not followed by its call", 4},
        {"with object at the end of the code",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 1);
             // inWithObject at instruction 1 is the last instruction, so no call follows it.
             a.Slot(inWithObject, 0);
         },
         u"with object not followed by its call", 1},
        {"jump into the call a with object feeds",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 1);
             // The jump is instruction 1. Its target, the call at 3, is the one fed by
             // inWithObject at 2.
             a.Jump(inJump, u"call");
             a.Slot(inWithObject, 0);
             a.Label(u"call");
             a.Slot(inCallProc, -1).vString = u"Free";
             a.Op(inRet);
         },
         u"target inside a with call", 1},
        {"jump past the end",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             // Only two instructions exist, so target 3 lies beyond the end.
             a.Op(inJump).vInteger = 3;
         },
         u"target outside the code", 1},
        {"negative branch target",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.PushConst(ctTrue);
             a.Op(inJumpIfTrue).vInteger = -1;
         },
         u"target outside the code", 2},
        {"call into the middle of a routine",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             // The call to 0 lands on Main's Prepare and is accepted. The call to 1 lands on the
             // first call itself, so instruction 2 is refused.
             a.Op(inCall).vInteger = 0;
             a.Op(inCall).vInteger = 1;
             a.Op(inRet);
         },
         u"call target is not a routine entry", 2},
        {"local beyond the routine's locals",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 1);
             // Main has one local, so slot 0 is the only valid one.
             a.Slot(inPushVar, 1);
             a.Op(inRet);
         },
         u"local slot out of range", 1},
        {"argument the routine does not have",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0, 1);
             // Arguments take negative slots (soundProgram's single argument uses -1), so with one
             // argument -2 is out of range.
             a.Slot(inStoreVarInteger, -2);
             a.Op(inRet);
         },
         u"local slot out of range", 1},
        {"second local of a copy",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 1);
             // vInteger2 carries the copy's second local, and 5 is past Main's single local.
             a.Slot(inCopyVar, 0).vInteger2 = 5;
             a.Op(inRet);
         },
         u"local slot out of range", 1},
        {"global that was never reserved",
         [](CodeAssembler &a) {
             a.Slot(inGlobalPrepare, 1);
             a.Prepare(u"Main", 0);
             // Only slot 0 was reserved. GlobalPrepare is instruction 0 and Main's Prepare is 1,
             // so the push is 2.
             a.Slot(inPushGlobalVar, 1);
             a.Op(inRet);
         },
         u"global slot out of range", 2},
        {"operator on an empty stack",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 2);
             a.PushInt(1);
             // inOperAdd needs two operands but only one is pushed.
             a.Op(inOperAdd);
             a.Op(inRet);
         },
         u"stack underflow", 2},
        {"host call taking more operands than pushed",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.PushInt(1);
             // The call is declared to take 2 operands with only 1 on the stack.
             TSimplifiedCode &c = a.Slot(inCallProc, 0, 2);
             c.vString = u"Add";
             a.Op(inRet);
         },
         u"stack underflow", 2},
        {"paths meeting with different depths",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.PushConst(ctTrue);
             // The two paths differ by the pushed 1 when they reach inRet, which is instruction 4.
             a.Jump(inTestIfTrue, u"join");
             a.PushInt(1);
             a.Label(u"join");
             a.Op(inRet);
         },
         u"paths meet with different stack depths", 4},
        {"routine running on into the next",
         [](CodeAssembler &a) {
             // A has no inRet, so its code falls into B's entry. The error is reported at A's
             // Prepare, instruction 0.
             a.Prepare(u"A", 0);
             a.Prepare(u"B", 0);
             a.Op(inRet);
         },
         u"routine runs into another routine", 0},
        {"try blocks overlapping",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.Try(inTryFinally, u"f1", u"e1");
             a.Try(inTryExcept, u"f2", u"e2");
             a.Label(u"f1");
             // Both jumps target 6, the inRet, so each block has a body. The second try's range
             // crosses the first's, and it is reported at instruction 2.
             a.Op(inJump).vInteger = 6; // a body for each block
             a.Label(u"f2");
             a.Label(u"e1");
             a.Op(inJump).vInteger = 6;
             a.Label(u"e2");
             a.Op(inRet);
         },
         u"try blocks overlap", 2},
        {"try handler before its block",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.Label(u"back");
             // Both handler labels point at the try itself (instruction 1), which lies before the
             // block they guard.
             a.Try(inTryExcept, u"back", u"back");
             a.Op(inRet);
         },
         u"try block out of order", 1},
        {"stored breakpoint",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.Op(inBreakPoint);
             a.Op(inRet);
         },
         u"debugger instruction", 1},
        {"constant that does not exist",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             a.Op(inPushConst).vByte = 9;
             a.Op(inRet);
         },
         u"unknown constant", 1},
        {"negative local count",
         [](CodeAssembler &a) {
             // A count of -1 is refused at the Prepare itself, instruction 0.
             a.Prepare(u"Main", -1);
             a.Op(inRet);
         },
         u"count out of range", 0},
        {"global prelude leaving a value behind",
         [](CodeAssembler &a) {
             a.Slot(inGlobalPrepare, 1);
             // The push leaves one value on the stack when Main's Prepare begins.
             a.PushInt(1);
             a.Prepare(u"Main", 0);
             a.Op(inRet);
         },
         u"global prelude leaves values on the stack", 1},
        {"globals reserved by a routine",
         [](CodeAssembler &a) {
             a.Prepare(u"Main", 0);
             // Reserving globals is allowed only in the prelude, so this instance inside Main is
             // refused at instruction 1.
             a.Slot(inGlobalPrepare, 1);
             a.Op(inRet);
         },
         u"globals reserved inside a routine", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty load error would compare unequal here, so sound code in any case fails the
        // test.
        EXPECT_EQ(loadError(c.build), refused(c.what, c.at));
    }
}

} // namespace
} // namespace tarn::test
