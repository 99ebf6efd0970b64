// Error decoration, class references and casts, and the stack side of host calls.
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace tarn::test;

// A division by zero three frames down is decorated once, by the innermost frame, with
// the instruction, the stack content and the source position.
TEST(MachineErrors, DecoratedOnceThroughSeveralFrames)
{
    TestScript ts;
    // The source text is only there so the error can report a line and a column.
    ts.script.SetSourceCode({u"begin", u"  x := 1 div 0;", u"end"});
    CodeAssembler a(ts.script);
    // Two globals are prepared before Main, and the stack top returns to just above them at the
    // end.
    a.Slot(inGlobalPrepare, 2);
    a.Prepare(u"Main", 0);
    a.Call(u"A", 0);
    a.Op(inRet);
    a.Label(u"A");
    a.Prepare(u"A", 0);
    a.Call(u"B", 0);
    a.Op(inRet);
    a.Label(u"B");
    a.Prepare(u"B", 1);
    a.PushInt(1);
    a.PushInt(0);
    // At sets the source offset recorded for the next instruction, which the error turns into row
    // 2, column 10.
    a.At(17).Op(inOperDiv); // "div" on line 2, column 10
    a.Op(inRet);
    a.Finish();
    try {
        ts.vm().Execute();
        FAIL();
    } catch (const EatScripterRuntime &e) {
        // The message is decorated once: one "when evaluating" part, one stack dump and one source
        // position, though the error passes out through B, A and Main.
        EXPECT_EQ(e.message(), u"RUNTIME ERROR\r\nDivision by zero when evaluating instruction OperDiv "
                               u"($0,$0,$0,$0,'').\r\nStack content is: [0,1,Null,Null...].\r\nSource position: "
                               u"2,10\r\nPosition: 2, 10");
        EXPECT_EQ(e.Row(), 2);
        EXPECT_EQ(e.Col(), 10);
        EXPECT_EQ(e.Script(), &ts.script);
    }
    // The machine keeps the position of the last error after the exception has left Execute.
    EXPECT_EQ(ts.vm().LastExceptionLine(), 2);
    EXPECT_EQ(ts.vm().LastExceptionCol(), 10);
    EXPECT_EQ(ts.vm().StackTop(), 2) << "registers are back at the outermost frame";
}

TEST(MachineErrors, OperandsInHexAndSlotDescriptions)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.PushStr(u"s");
    a.PushDouble(1.5);
    a.PushConst(ctTrue);
    a.PushConst(ctNull);
    // The jump's raw fields show up in hex in the decorated message: vByte 255 as $FF and
    // vInteger2 -1 as $FFFFFFFF.
    TSimplifiedCode &jump = a.Jump(inJumpIfFalse, u"x");
    jump.vByte = 255;
    jump.vInteger2 = -1;
    jump.vString = u"name";
    a.Label(u"x");
    a.Finish();
    // runtimeOutcome yields only the undecorated text, so a second Execute catches the exception
    // to read the full decorated message.
    EXPECT_EQ(runtimeOutcome([&] { return ts.vm().Execute(); }),
              "!Could not convert variant of type (Null) into type (Boolean)");
    try {
        ts.vm().Execute();
    } catch (const EatScripterRuntime &e) {
        // The stack dump lists slots from the top down: Null, pushed last, comes first.
        EXPECT_EQ(toUtf8(e.OriginalMessage()),
                  "Could not convert variant of type (Null) into type (Boolean) when evaluating instruction "
                  "JumpIfFalse ($6,$FF,$FFFFFFFF,$0,'name').\r\nStack content is: "
                  "[Null,Boolean:True,Double:1.5,UnicodeString:s].\r\nSource position: 1,0");
    }
}

// A long text on the stack is described by its start and its length, so an error beside a
// text of a gigabyte neither copies it nor shows it.
TEST(MachineErrors, LongTextsOnTheStackAreCut)
{
    // The long text is 1023 + 2 + 2000 = 3025 UTF-16 units, because the emoji takes two.
    const UString longText = UString(1023, u'a') + u"\U0001F600" + UString(2000, u'b');
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.PushStr(UString(1024, u'c'));
    a.PushStr(longText);
    a.PushConst(ctNull);
    a.Jump(inJumpIfFalse, u"x");
    a.Label(u"x");
    a.Finish();
    try {
        ts.vm().Execute();
        FAIL();
    } catch (const EatScripterRuntime &e) {
        // The 1024-unit text of 'c' is shown whole, while the long one stops after 1023 units,
        // just before the emoji's two units, and its full length is given instead.
        EXPECT_EQ(e.OriginalMessage(),
                  u"Could not convert variant of type (Null) into type (Boolean) when evaluating instruction "
                  u"JumpIfFalse ($5,$0,$0,$0,'').\r\nStack content is: [Null,UnicodeString:" +
                      UString(1023, u'a') + u"... (3025 characters),UnicodeString:" + UString(1024, u'c') +
                      u"].\r\nSource position: 1,0");
    }
}

TEST(MachineErrors, MachineMessages)
{
    const struct {
        const char *name;
        std::function<void(CodeAssembler &)> body;
        const char *expected;
    } cases[] = {
        {"obsolete user functions", [](CodeAssembler &a) { a.Op(inExecFun); },
         "!Use methods instead of obsolete user functions"},
        {"unregistered class", [](CodeAssembler &a) { a.Slot(inPushClass, -1).vString = u"TNope"; },
         "!Invalid class reference 'TNope'.\r\nSource position: 1,0"},
        {"cast to unregistered class",
         [](CodeAssembler &a) { a.PushInt(0); a.Slot(inCastClass, -1).vString = u"TNope"; },
         "!Invalid type cast. Class 'TNope' is not valid.\r\nSource position: 1,0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first message has no source position suffix; the two class errors carry one.
        EXPECT_EQ(runRoutine(0, 0, {}, c.body), c.expected);
    }
}

TEST(MachineErrors, AbortPassesUnchanged)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Main", 0);
    a.Op(inAbort);
    a.Finish();
    // EAbort comes out as itself, not wrapped in a runtime error, and the machine is no longer
    // marked as running afterwards.
    EXPECT_THROW(ts.vm().Execute(), EAbort);
    EXPECT_FALSE(ts.vm().Running());
}

struct Registry {
    Registry()
    {
        // TDerived's parent is TBase, so an "is" test or a cast to TBase succeeds for object.
        derived.parent = &base;
        // These positions make TBase class 0, TDerived class 1 and TOther class 2, matching the
        // indexes in is() and in EncodeMemberReference(0, 1, ...).
        link.classes = {&base, &derived, &other};
    }
    FakeClass base{u"TBase"};
    FakeClass derived{u"TDerived"};
    FakeClass other{u"TOther"};
    FakeObject object{&derived};
    FakeScripter link;
};

TEST(MachineClasses, IsAndCast)
{
    Registry r;
    const Variant obj = TatVirtualMachine::VariantFromObject(&r.object);
    auto is = [&](int classIndex) {
        return [classIndex](CodeAssembler &a) {
            a.Slot(inPushVar, -1);
            // The class is taken by its registered index here, while cast() looks its class up by
            // name.
            a.Slot(inPushClass, classIndex);
            a.Op(inOperIs);
        };
    };
    auto cast = [&](const char16_t *name) {
        return [name](CodeAssembler &a) {
            a.Slot(inPushVar, -1);
            TSimplifiedCode &c = a.Slot(inCastClass, -1); // found by name at run time
            c.vString = name;
        };
    };
    const struct {
        const char *name;
        Variant value;
        std::function<void(CodeAssembler &)> body;
        std::string expected;
    } cases[] = {
        {"is own class", obj, is(1), "Boolean:True"},
        {"is ancestor", obj, is(0), "Boolean:True"},
        {"is unrelated", obj, is(2), "Boolean:False"},
        {"nil is nothing", Variant::fromByte(0), is(0), "Boolean:False"},
        {"cast to ancestor keeps the value", obj, cast(u"tbase"), "Int64:" + std::to_string(
                                                                          reinterpret_cast<std::intptr_t>(&r.object))},
        {"cast to unrelated", obj, cast(u"TOther"), "!Object is not of expected class 'TOther'.\r\nSource position: 1,0"},
        {"cast nil", Variant::fromByte(0), cast(u"TBase"), "!Invalid object to type cast (nil).\r\nSource position: 1,0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes its value as the routine's one argument, read through slot -1.
        EXPECT_EQ(runRoutine(1, 0, {c.value}, c.body, &r.link), c.expected);
    }
}

// The stack side of host calls: where the object, arguments, index values and the output
// sit when the handler runs, and that every operand is consumed.
TEST(MachineHostCalls, RegistersDescribeTheCall)
{
    Registry r;
    struct Seen {
        void *object = nullptr;
        TatClass *cls = nullptr;
        std::string args, indexes;
        int outputBase = -1;
        int count = -1;
    } seen;
    HostFn handler{[&](TatVirtualMachine &m) {
        seen = {};
        seen.object = m.CurrentObject();
        seen.cls = m.CurrentClass();
        const TSimplifiedCode &c = *m.CurrentInstruction();
        seen.count = c.vByte;
        // An assignment has count 255 but only one value argument.
        const int n = c.vByte == 255 ? 1 : c.vByte;
        for (int i = 0; i < n; ++i)
            seen.args += describe(m.StackSlot(m.CurrentInputArgBase() + i).deref()) + ";";
        for (int i = 0; i < c.vInteger1; ++i)
            seen.indexes += describe(m.StackSlot(m.CurrentArrayIndexBase() + i)) + ";";
        seen.outputBase = m.OutputBase();
        // The handler writes straight into the output slot; the routine then pushes that slot and
        // returns it.
        m.StackSlot(m.OutputBase()) = Variant(u"out");
    }};
    r.derived.methods = {{u"Run", handler.proc(), {}}};
    // Items uses the same handler for reading and writing, so index and argument layout can be
    // checked for both.
    r.derived.properties = {{u"Items", handler.proc(), handler.proc()}};
    r.link.defaultInstances = {&r.object};

    auto call = [&](TInstruction op, int instance, int args, int indexes, int kind) {
        return [=, &r](CodeAssembler &a) {
            TSimplifiedCode &c = a.Op(op);
            c.vInteger = instance;
            c.vByte = std::uint8_t(args);
            c.vInteger1 = indexes;
            c.vSmallInt = kind == mkMethod ? 1 : 0;
            c.vString = kind == mkMethod ? u"Run" : u"Items";
            // Member 0 of class 1 is Run among TDerived's methods and Items among its properties.
            c.vSave2() = EncodeMemberReference(0, 1, kind);
            c.vString2 = u"TDerived";
            (void)r;
        };
    };
    const Variant obj = TatVirtualMachine::VariantFromObject(&r.object);
    // Routine T has its argument in slot 0, so its operands start at slot 1.
    struct Case {
        const char *name;
        std::function<void(CodeAssembler &)> operands;
        std::function<void(CodeAssembler &)> callOp;
        const char *args, *indexes;
        int outputBase;
        bool classCall;
    } cases[] = {
        {"method on a stacked object",
         [&](CodeAssembler &a) { a.Slot(inPushVar, -1); a.PushInt(1); a.PushStr(u"b"); },
         call(inCallProc, -1, 2, 0, mkMethod), "Int64:1;UnicodeString:b;", "", 4, false},
        {"indexed read on a default instance", [](CodeAssembler &a) { a.PushInt(7); a.PushInt(8); },
         call(inCallProc, 0, 0, 2, mkGetter), "", "Int64:7;Int64:8;", 3, false},
        {"property assignment", [&](CodeAssembler &a) { a.PushStr(u"v"); a.Slot(inPushVar, -1); a.PushInt(3); },
         call(inCallProc, -1, 255, 1, mkSetter), "UnicodeString:v;", "Int64:3;", 4, false},
        {"class-level call", [](CodeAssembler &a) { a.PushInt(4); }, call(inCallClassProc, 1, 1, 0, mkMethod),
         "Int64:4;", "", 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestScript ts(&r.link);
        CodeAssembler a(ts.script);
        a.Prepare(u"T", 0, 1);
        c.operands(a);
        c.callOp(a);
        a.Slot(inPushOutput, 0);
        a.Op(inRet);
        a.Finish();
        EXPECT_EQ(describe(ts.vm().ExecuteSubroutine(u"T", obj)), "UnicodeString:out")
            << "all operands consumed, the output is the only value left";
        EXPECT_EQ(seen.args, c.args);
        EXPECT_EQ(seen.indexes, c.indexes);
        EXPECT_EQ(seen.outputBase, c.outputBase) << "the output slot is the first slot above all operands";
        EXPECT_EQ(seen.object, c.classCall ? nullptr : &r.object);
        // A class-level call names its class; an object call finds the class of its object.
        EXPECT_EQ(seen.cls, reinterpret_cast<TatClass *>(&r.derived));
    }
}

// inWithObject hands the object in a local to the call that follows it.
TEST(MachineHostCalls, WithObjectFeedsTheNextCall)
{
    Registry r;
    void *seenObject = nullptr;
    HostFn handler{[&](TatVirtualMachine &m) { seenObject = m.CurrentObject(); }};
    r.derived.methods = {{u"Run", handler.proc(), {}}};
    TestScript ts(&r.link);
    CodeAssembler a(ts.script);
    a.Prepare(u"T", 0, 1);
    a.Slot(inWithObject, -1);
    TSimplifiedCode &c = a.Op(inCallProc);
    c.vInteger = -1;
    c.vSmallInt = 1;
    c.vString = u"Run";
    c.vSave2() = EncodeMemberReference(0, 1, mkMethod);
    a.Op(inRet);
    a.Finish();
    ts.vm().ExecuteSubroutine(u"T", TatVirtualMachine::VariantFromObject(&r.object));
    EXPECT_EQ(seenObject, &r.object);
    // With no globals, the stack is empty again after the run.
    EXPECT_EQ(ts.vm().StackTop(), 0);
}

} // namespace
} // namespace tarn
