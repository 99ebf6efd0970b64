// Writes the fuzz seed corpus: compiled code of a few hand-assembled scripts that between
// them use every part of the stream (script info, used units, host calls, try blocks).
// Usage: code_stream_seeds <folder>
#include "code_assembler.h"
#include "engine/runtime/script.h"
#include "fuzz_registry.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <string>

using namespace tarn;
using tarn::test::CodeAssembler;

namespace {

// Assembles one seed through build, ends the assembly with Finish and only then saves the compiled
// code to dir/name. Every seed shares reg, so the class indices encoded in host calls follow that
// registry's order.
void save(const std::string &dir, const char *name, fuzz::FuzzRegistry &reg,
          const std::function<void(TatScript &, CodeAssembler &)> &build)
{
    TatScript script(&reg, tarn::test::testMachineFactory());
    CodeAssembler a(script);
    build(script, a);
    a.Finish();
    TBytes bytes;
    script.SaveCodeToStream(bytes);
    // The stream is a temporary, so the file closes at the end of this statement; a folder that
    // cannot be opened is not reported and the seed is simply missing.
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                           std::streamsize(bytes.size()));
}

// Emits a host call by hand: vInteger holds the instance, vByte the argument count (cut to 8
// bits), vSmallInt is 1 only for methods, and vString and vString2 hold member and class.
void hostCall(CodeAssembler &a, fuzz::FuzzRegistry &reg, TInstruction op, const UString &cls, const UString &member,
              int kind, int instance, int args)
{
    TSimplifiedCode &c = a.Op(op);
    c.vInteger = instance;
    c.vByte = std::uint8_t(args);
    c.vSmallInt = kind == mkMethod ? 1 : 0;
    c.vString = member;
    c.vString2 = cls;
    // With an empty class name only the kind is stored; otherwise the kind is encoded together
    // with the class's index from reg.IndexOf.
    c.vSave2() = cls.empty() ? kind : EncodeMemberReference(0, reg.IndexOf(cls), kind);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: code_stream_seeds <folder>\n";
        return 2;
    }
    const std::string dir = argv[1];
    fuzz::FuzzRegistry reg;

    save(dir, "call_and_globals.bin", reg, [](TatScript &s, CodeAssembler &a) {
        a.Slot(inGlobalPrepare, 1);
        // Jumps over Add's body so the run starts at Main; Add reads its two arguments at slots -2
        // and -1 and returns its local 0.
        a.Jump(inJump, u"main");
        a.Prepare(u"Add", 1, 2);
        a.Slot(inPushVar, -2);
        a.Slot(inPushVar, -1);
        a.Op(inOperAdd);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVar, 0);
        a.Op(inRet);
        a.Label(u"main");
        a.Prepare(u"Main", 1);
        a.PushInt(3);
        a.PushDouble(4.5);
        // Add(3, 4.5) mixes an integer and a double; the result goes to global 0, the slot
        // declared as G below.
        a.Call(u"Add", 2);
        a.Slot(inPushOutput, 0);
        a.Slot(inStoreGlobalVar, 0);
        a.Slot(inPushGlobalVar, 0);
        a.Op(inRet);
        s.ScriptInfo().DeclareGlobal(u"G", 1, -1, moNone);
        s.ScriptInfo().SetMainRoutineName(u"Main");
        s.UsedUnitList().Add().UnitName = u"SysUtils";
    });

    save(dir, "try_and_strings.bin", reg, [](TatScript &, CodeAssembler &a) {
        a.Prepare(u"Main", 2);
        // Dividing 1 by 0 inside try-except sends control to handler, which joins two strings, one
        // holding characters outside ASCII.
        a.Try(inTryExcept, u"handler", u"end");
        a.PushInt(1);
        a.PushInt(0);
        a.Op(inOperDiv);
        a.Slot(inStoreVar, 0);
        a.Jump(inJump, u"end");
        a.Label(u"handler");
        a.PushStr(u"caught: ");
        a.PushStr(u"\u00e9\u4e2d");
        a.Op(inOperConcat);
        a.Slot(inStoreVar, 1);
        a.Label(u"end");
        a.Try(inTryFinally, u"fin", u"after");
        a.PushConst(ctNull);
        a.Slot(inStoreVar, 0);
        a.Label(u"fin");
        a.Slot(inPushVar, 1);
        // The operand is set through vInt64 on the returned code, so a 64-bit value appears in the
        // stream.
        a.Slot(inPushInteger, 0).vInt64 = 2;
        a.Slot(inPushIdxVar, 1, 1);
        a.Op(inDrop2);
        a.Label(u"after");
        a.Slot(inPushVar, 1);
        a.Op(inRet);
    });

    save(dir, "host_calls.bin", reg, [&reg](TatScript &, CodeAssembler &a) {
        a.Prepare(u"Main", 1);
        a.PushInt(21);
        // TFoo.Twice on instance 0 with one argument, 21; the setter below claims 255 arguments,
        // and the getter after it uses the kind-only form.
        hostCall(a, reg, inCallProc, u"TFoo", u"Twice", mkMethod, 0, 1);
        a.Slot(inPushOutput, 0);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVar, 0);
        hostCall(a, reg, inCallProc, u"TBar", u"Value", mkSetter, 1, 255);
        hostCall(a, reg, inCallProc, u"", u"Value", mkGetter, 1, 0);
        a.Slot(inPushOutput, 0);
        TSimplifiedCode &cls = a.Op(inPushClass);
        cls.vInteger = reg.IndexOf(u"TBar");
        cls.vString = u"TBar";
        a.Op(inOperIs);
        // Nope is a member the registry does not have, so the stream carries a host call that
        // cannot resolve.
        hostCall(a, reg, inCallProc, u"", u"Nope", mkMethod, 0, 0);
        a.Op(inRet);
    });

    save(dir, "arrays_and_cases.bin", reg, [](TatScript &, CodeAssembler &a) {
        a.Prepare(u"Main", 2);
        a.PushInt(1);
        a.PushStr(u"two");
        a.PushDouble(3.0);
        a.Slot(inArrayOf, 3);
        a.Slot(inStoreVar, 0);
        a.PushStr(u"x");
        a.PushInt(1);
        a.Slot(inStoreIdxVar, 0, 1);
        // The case test's extra operands are filled in by hand so those fields appear in the
        // stream too.
        TSimplifiedCode &t = a.Jump(inVarTestInteger, u"one");
        t.vByte = 1;
        t.vInteger2 = 1;
        t.vInteger3 = 7;
        a.Slot(inSaveStackValue, 0);
        a.Label(u"one");
        a.Slot(inPushVar, 0);
        a.Op(inRet);
    });
    return 0;
}
