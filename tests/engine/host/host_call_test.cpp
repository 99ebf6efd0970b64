// Host classes exercised through the machine: methods, properties (indexed, default, class
// level), by-reference arguments, generated accessors and the argument conversions.
#include "host_test_util.h"

#include "engine/runtime/code_assembler.h"
#include "engine/runtime/variant_test_util.h"

namespace tarn {
namespace {

using test::CodeAssembler;
using test::Handler;
using test::messageOf;
using test::TAnimal;
using test::TDog;
using test::TestRegistry;
using test::TestScript;

// Handlers for legs and items reach the instance through this cast, so it relies on the call
// having run on a TAnimal or a descendant such as TDog.
TAnimal *self(TatVirtualMachine &m)
{
    return static_cast<TAnimal *>(CurrentHostObject(m));
}

// A registry with TAnimal/TDog members implemented the way host libraries write them.
struct Zoo {
    TestRegistry r;
    TDog rex;
    // Filled by describe and setLegs, so tests can check the member name, property name and
    // argument count the machine exposed during a call.
    std::vector<std::string> log;

    // Returns "first argument|argument count|class name". For example, Describe("hi", 2) called
    // through dog gives hi|2|TDog. The count is what the call passed, so leaving out the defaulted
    // argument gives 1.
    Handler describe{[this](TatVirtualMachine &m) {
        log.push_back(toUtf8(m.CurrentMethodName()) + "/" + toUtf8(m.CurrentPropertyName()));
        TatClass *c = CurrentRegistryClass(m);
        m.ReturnOutputArg(Variant(m.GetInputArgAsString(0) + u"|" + IntToUStr(m.InputArgCount()) + u"|" +
                                   (c ? c->Name() : u"none")));
    }};
    Handler getLegs{[](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(self(m)->legs))); }};
    // PropertyAssignments expects the log line "count 255 prop Legs", so inside a setter the count
    // echoes the 255 placed in the instruction's argument byte.
    Handler setLegs{[this](TatVirtualMachine &m) {
        log.push_back("count " + std::to_string(m.InputArgCount()) + " prop " + toUtf8(m.CurrentPropertyName()));
        self(m)->legs = m.GetInputArgAsInteger(0);
    }};
    // The index comes from GetArrayIndexAsInteger, while the setter below takes its value from
    // input argument 0 instead.
    Handler getItem{[](TatVirtualMachine &m) { m.ReturnOutputArg(self(m)->items.at(size_t(m.GetArrayIndexAsInteger(0)))); }};
    Handler setItem{[](TatVirtualMachine &m) { self(m)->items.at(size_t(m.GetArrayIndexAsInteger(0))) = m.GetInputArg(0); }};
    // Both values are copied before either write, so the second write cannot see the first. The
    // writes reach the caller's variables because 112 marks arguments 0 and 1 as by-reference.
    Handler swap{[](TatVirtualMachine &m) {
        const Variant a = m.GetInputArg(0), b = m.GetInputArg(1);
        m.SetInputArg(0, b);
        m.SetInputArg(1, a);
    }};
    // Touch writes even when the argument is a constant, which fails the call. TouchIfByRef below
    // leaves a by-value argument untouched.
    Handler touch{[](TatVirtualMachine &m) { m.SetInputArg(0, Variant(u"changed")); }};
    Handler touchIfByRef{[](TatVirtualMachine &m) { m.SetInputArgIfByRef(0, Variant(u"changed")); }};
    // Kind is registered as a class method. It adds "+object" only when a host object is present,
    // and a call through a class reference has none, so it gives "TDog".
    Handler kind{[](TatVirtualMachine &m) {
        m.ReturnOutputArg(Variant(CurrentRegistryClass(m)->Name() + (CurrentHostObject(m) ? u"+object" : u"")));
    }};
    // An argument of 0 yields a null object and the result "nil". A number that is not a known
    // object makes the call fail before this handler returns.
    Handler objectArg{[](TatVirtualMachine &m) {
        TObject *o = InputArgObject(m, 0);
        m.ReturnOutputArg(Variant(o ? o->ClassName() : u"nil"));
    }};
    // Works like ObjectArg for class references; passing an object here is refused as an invalid
    // class reference.
    Handler classArg{[](TatVirtualMachine &m) {
        TClass c = GetInputArgAsClass(m, 0);
        m.ReturnOutputArg(Variant(c ? c->ClassName() : u"nil"));
    }};

    TatClass *animal;
    TatClass *dog;

    // Every TAnimal member is defined before dog at 118, so dog's copies include them and hostCall
    // can look them up on z.dog.
    Zoo()
    {
        animal = r.DefineClass(TAnimal::StaticClass());
        // The trailing 1 is what lets the "default argument left out" case pass a single argument
        // to a two-argument method.
        animal->DefineMethod(u"Describe", 2, tkString, nullptr, describe.proc(), false, 1);
        animal->DefineIntegerProp(u"Legs", getLegs.proc(), setLegs.proc());
        // Items takes one index. Making it the default property lets element access on the object
        // itself reach getItem without naming Items.
        animal->SetDefaultProperty(animal->SetProp(u"Items", tkVariant, getItem.proc(), setItem.proc(), nullptr, false, 1));
        animal->DefineMethod(u"Swap", 2, tkNone, nullptr, swap.proc())->SetVarArgs({0, 1});
        animal->DefineMethod(u"Touch", 1, tkNone, nullptr, touch.proc());
        animal->DefineMethod(u"TouchIfByRef", 1, tkNone, nullptr, touchIfByRef.proc());
        // The true flag makes Kind a class method, reachable through inCallClassProc with no
        // object on the stack.
        animal->DefineMethod(u"Kind", 0, tkString, nullptr, kind.proc(), true);
        animal->DefineMethod(u"ObjectArg", 1, tkString, nullptr, objectArg.proc());
        animal->DefineMethod(u"ClassArg", 1, tkString, nullptr, classArg.proc());
        dog = r.DefineClass(TDog::StaticClass()); // linked after: members arrive by copying
        r.UsesObject(&rex, u"Rex");
    }
};

// One host call instruction as the compiler emits it, with the member reference of `member`.
TSimplifiedCode &hostCall(CodeAssembler &a, TatClass *cls, const UString &member, int kind, int instance, int args,
                          int indexes = 0, TInstruction op = inCallProc)
{
    // A getter and a setter share one property index; only methods are looked up in the method
    // list. The member must exist on cls.
    const int memberIndex =
        kind == mkMethod ? cls->MethodByName(member)->Index() : cls->PropertyByName(member)->Index();
    TSimplifiedCode &c = a.Op(op);
    c.vInteger = instance;
    c.vByte = std::uint8_t(args);
    c.vInteger1 = indexes;
    // 1 marks a method call and 0 a property accessor; lateCall at 243 fills it the same way.
    c.vSmallInt = kind == mkMethod ? 1 : 0;
    c.vString = member;
    c.vString2 = cls->Name();
    // Packs member index, class index and kind. Member 0 of class 0 encodes to the bare kind,
    // which is what lateCall stores to ask for binding by name.
    c.vSave2() = EncodeMemberReference(memberIndex, cls->Index(), kind);
    return c;
}

// Runs routine T(obj) with locals 1..`locals`; the value left on top is the result.
std::string run(TatScripterRegistry &r, const Variant &arg, int locals, const std::function<void(CodeAssembler &)> &body)
{
    // A new script is built for each run over the same registry, so members and variables added to
    // the registry persist across runs.
    TestScript ts(&r);
    CodeAssembler a(ts.script);
    a.Prepare(u"T", locals + 1, 1); // slot 0 is Result
    body(a);
    a.Op(inRet);
    a.Finish();
    try {
        // The argument becomes the routine's parameter, which bodies push with inPushVar -1; the
        // result comes back formatted as "Type:value".
        return test::describe(ts.vm().ExecuteSubroutine(u"T", arg));
    } catch (const EatScripterRuntime &e) {
        // Runtime errors come back as "!" plus the message, so one string comparison covers
        // success and failure alike.
        return "!" + toUtf8(e.OriginalMessage());
    }
}

TEST(HostCalls, MethodsAndPropertiesOnObjectsAndDefaultInstances)
{
    // Each test builds its own Zoo, so log and rex start unchanged.
    Zoo z;
    const Variant rex = ObjectToVariant(&z.rex);
    struct Case {
        const char *name;
        std::function<void(CodeAssembler &)> body;
        const char *result;
    } cases[] = {
        {"method on an object from the stack",
         [&](CodeAssembler &a) {
             // The target object is pushed first, then the arguments in order; instance -1 makes
             // the call take the object from beneath its arguments.
             a.Slot(inPushVar, -1);
             a.PushStr(u"hi");
             a.PushInt(2);
             hostCall(a, z.dog, u"Describe", mkMethod, -1, 2);
             // Pushes the call's return value, which becomes the routine's result.
             a.Slot(inPushOutput, 0);
         },
         "UnicodeString:hi|2|TDog"},
        {"default argument left out",
         [&](CodeAssembler &a) {
             a.Slot(inPushVar, -1);
             a.PushStr(u"one");
             hostCall(a, z.dog, u"Describe", mkMethod, -1, 1);
             a.Slot(inPushOutput, 0);
         },
         "UnicodeString:one|1|TDog"},
        {"property read on the default instance",
         [&](CodeAssembler &a) {
             // No object is pushed; the instruction's instance value 1 selects the target, and the
             // getter still reports 4 legs.
             hostCall(a, z.dog, u"Legs", mkGetter, 1, 0);
             a.Slot(inPushOutput, 0);
         },
         "Integer:4"},
        {"indexed property read",
         [&](CodeAssembler &a) {
             a.Slot(inPushVar, -1);
             a.PushInt(1);
             // The 1 pushed after the object is consumed as the array index, because the call
             // declares one index; items[1] holds 20.
             hostCall(a, z.dog, u"Items", mkGetter, -1, 0, 1);
             a.Slot(inPushOutput, 0);
         },
         "Integer:20"},
        {"default property through element access",
         [&](CodeAssembler &a) {
             a.PushInt(2);
             // Index 2 applied directly to the parameter goes through the default property Items,
             // reading items[2], which is 30.
             a.Slot(inPushIdxVar, -1, 1);
         },
         "Integer:30"},
        {"class method on a class reference",
         [&](CodeAssembler &a) {
             // For a class call the instance field carries the class index instead of an object.
             hostCall(a, z.dog, u"Kind", mkMethod, z.dog->Index(), 0, 0, inCallClassProc);
             a.Slot(inPushOutput, 0);
         },
         "UnicodeString:TDog"},
        {"object argument",
         [&](CodeAssembler &a) {
             a.Slot(inPushVar, -1);
             // The object is pushed twice, once as the call's target and once as argument 0, whose
             // class ObjectArg reports.
             a.Slot(inPushVar, -1);
             hostCall(a, z.dog, u"ObjectArg", mkMethod, -1, 1);
             a.Slot(inPushOutput, 0);
         },
         "UnicodeString:TDog"},
        {"class argument",
         [&](CodeAssembler &a) {
             a.Slot(inPushVar, -1);
             // Pushes a reference to TAnimal by its registry index, with the class name alongside
             // in vString.
             a.Slot(inPushClass, z.animal->Index()).vString = u"TAnimal";
             hostCall(a, z.dog, u"ClassArg", mkMethod, -1, 1);
             a.Slot(inPushOutput, 0);
         },
         "UnicodeString:TAnimal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(z.r, rex, 0, c.body), c.result);
    }
    // Only the two Describe calls write to the log, and each shows an empty property name because
    // a method is running.
    EXPECT_EQ(z.log, (std::vector<std::string>{"Describe/", "Describe/"}))
        << "the member name as the script wrote it, only while it runs";
}

// Compiled code that names a member only by name: the machine finds it through the
// registry when the call runs (the object's class, the method's argument counts).
TEST(HostCalls, LateBoundMembersAreFoundThroughTheRegistry)
{
    Zoo z;
    const Variant rex = ObjectToVariant(&z.rex);
    // The instruction carries a name but no class or member index, so the machine resolves it at
    // run time against the object's class.
    auto lateCall = [&](CodeAssembler &a, const UString &name, int kind, int args) {
        TSimplifiedCode &c = a.Op(inCallProc);
        c.vInteger = -1;
        c.vByte = std::uint8_t(args);
        c.vSmallInt = kind == mkMethod ? 1 : 0;
        c.vString = name;
        c.vSave2() = kind;
    };
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      a.PushStr(u"late");
                      // "describe" here and "LEGS" below still resolve, so member lookup by name
                      // ignores case.
                      lateCall(a, u"describe", mkMethod, 1);
                      a.Slot(inPushOutput, 0);
                  }),
              "UnicodeString:late|1|TDog");
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      lateCall(a, u"LEGS", mkGetter, 0);
                      a.Slot(inPushOutput, 0);
                  }),
              "Integer:4");
    // Three arguments exceed Describe's two. The message is cut at ".\r" so only its first
    // sentence is compared.
    const std::string tooMany = run(z.r, rex, 0, [&](CodeAssembler &a) {
        a.Slot(inPushVar, -1);
        a.PushInt(1);
        a.PushInt(2);
        a.PushInt(3);
        lateCall(a, u"Describe", mkMethod, 3);
    });
    EXPECT_EQ(tooMany.substr(0, tooMany.find(".\r")), "!Too many parameters for method 'Describe'. Expected 2 parameters");
}

TEST(HostCalls, PropertyAssignments)
{
    Zoo z;
    const Variant rex = ObjectToVariant(&z.rex);
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.PushInt(6); // the assigned value, then the object
                      a.Slot(inPushVar, -1);
                      // Setter calls in this file pass 255 as the argument count, with the value
                      // below the object on the stack.
                      hostCall(a, z.dog, u"Legs", mkSetter, -1, 255);
                      // The setter returns nothing, so a 0 is pushed as the result; PushInt yields
                      // Int64, hence "Int64:0".
                      a.PushInt(0);
                  }),
              "Int64:0");
    EXPECT_EQ(z.rex.legs, 6);
    EXPECT_EQ(z.log, std::vector<std::string>{"count 255 prop Legs"});

    run(z.r, rex, 0, [&](CodeAssembler &a) {
        a.PushStr(u"new");
        a.Slot(inPushVar, -1);
        // The index goes after the object and the assigned value before it, so this stores "new"
        // into items[0].
        a.PushInt(0);
        hostCall(a, z.dog, u"Items", mkSetter, -1, 255, 1);
        a.PushInt(0);
    });
    EXPECT_EQ(test::describe(z.rex.items[0]), "UnicodeString:new");
}

TEST(HostCalls, ByReferenceArguments)
{
    Zoo z;
    const Variant rex = ObjectToVariant(&z.rex);
    // local 1 := 1; local 2 := 2; Swap(local1, local2); result local1 * 10 + local2
    EXPECT_EQ(run(z.r, rex, 2,
                  [&](CodeAssembler &a) {
                      a.Slot(inStoreVarInteger, 1).vInt64 = 1;
                      a.Slot(inStoreVarInteger, 2).vInt64 = 2;
                      a.Slot(inPushVar, -1);
                      // Passing by reference lets Swap's writes reach locals 1 and 2, leaving 2
                      // and 1, so the result is 2*10 + 1 = 21.
                      a.Slot(inPushVarByRef, 1);
                      a.Slot(inPushVarByRef, 2);
                      hostCall(a, z.dog, u"Swap", mkMethod, -1, 2);
                      a.Slot(inPushVar, 1);
                      a.PushInt(10);
                      a.Op(inOperMul);
                      a.Slot(inPushVar, 2);
                      a.Op(inOperAdd);
                  }),
              "Int64:21");

    // A constant where a variable is expected: SetInputArg fails, SetInputArgIfByRef skips.
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      a.PushStr(u"const");
                      hostCall(a, z.dog, u"Touch", mkMethod, -1, 1);
                  }),
              "!Method expects argument 0 as variable reference");
    EXPECT_EQ(run(z.r, rex, 1,
                  [&](CodeAssembler &a) {
                      a.Slot(inStoreVarInteger, 1).vInt64 = 5;
                      a.Slot(inPushVar, -1);
                      // Passed by value here, so TouchIfByRef leaves local 1 at 5; the
                      // by-reference call at 333 replaces it with "changed".
                      a.Slot(inPushVar, 1);
                      hostCall(a, z.dog, u"TouchIfByRef", mkMethod, -1, 1);
                      a.Slot(inPushVar, -1);
                      a.Slot(inPushVarByRef, 1);
                      hostCall(a, z.dog, u"TouchIfByRef", mkMethod, -1, 1);
                      a.Slot(inPushVar, 1);
                  }),
              "UnicodeString:changed");
}

TEST(HostCalls, ObjectAndClassReferencesThatAreNotRealAreRefused)
{
    Zoo z;
    const Variant rex = ObjectToVariant(&z.rex);
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      // 12345678 is not an object the machine knows, so it is refused, while 0 at
                      // 355 reads as nil.
                      a.PushInt(12345678);
                      hostCall(a, z.dog, u"ObjectArg", mkMethod, -1, 1);
                      a.Slot(inPushOutput, 0);
                  }),
              "!Argument 0 is not a valid object reference");
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      a.PushInt(0);
                      hostCall(a, z.dog, u"ObjectArg", mkMethod, -1, 1);
                      a.Slot(inPushOutput, 0);
                  }),
              "UnicodeString:nil");
    EXPECT_EQ(run(z.r, rex, 0,
                  [&](CodeAssembler &a) {
                      a.Slot(inPushVar, -1);
                      a.Slot(inPushVar, -1); // an object where a class is expected
                      hostCall(a, z.dog, u"ClassArg", mkMethod, -1, 1);
                      a.Slot(inPushOutput, 0);
                  }),
              "!Argument 0 is not a valid class reference");
}

TEST(HostCalls, GeneratedAccessorsOfConstantsVariablesAndObjects)
{
    Zoo z;
    Variant v(u"text");
    double d = 1.5;
    long double e = 2.5L;
    UString s = u"abc";
    std::int32_t i = 7;
    bool b = true;
    // Variables are bound to these C++ locals, so the writes at 420 change them directly, as
    // 426–431 check.
    z.r.AddVariable(u"V", v);
    z.r.AddVariable(u"D", d);
    z.r.AddVariable(u"E", e);
    z.r.AddVariable(u"S", s);
    z.r.AddVariable(u"I", i);
    z.r.AddVariable(u"B", b);
    z.r.AddConstant(u"Answer", Variant(std::int32_t(42)));
    z.r.AddObject(u"TheDog", &z.rex);
    // The internal class holds the generated accessors for the variables, constants and objects
    // added above.
    TatClass *internal = z.r.InternalClass();

    struct Read {
        const char16_t *name;
        const char *value;
    } reads[] = {{u"V", "UnicodeString:text"}, {u"D", "Double:1.5"},  {u"E", "Double:2.5"},
                 {u"S", "UnicodeString:abc"},  {u"I", "Integer:7"},   {u"B", "Boolean:True"},
                 {u"Answer", "Integer:42"},    {u"False", "Boolean:False"}};
    // (Not "True": it is member 0 of class 0, whose member reference equals a bare kind and
    // is bound as a late-bound call by address solving; see the report on the encoding.)
    for (const auto &k : reads) {
        SCOPED_TRACE(toUtf8(k.name));
        EXPECT_EQ(run(z.r, Variant(), 0,
                      [&](CodeAssembler &a) {
                          // Instance 0 with the internal class; no object is pushed for these
                          // accessors.
                          hostCall(a, internal, k.name, mkGetter, 0, 0);
                          a.Slot(inPushOutput, 0);
                      }),
                  k.value);
    }
    // The TheDog getter outputs rex, and pushing that output makes it the object of the following
    // Legs call with instance -1.
    EXPECT_EQ(run(z.r, Variant(), 0,
                  [&](CodeAssembler &a) {
                      hostCall(a, internal, u"TheDog", mkGetter, 0, 0);
                      a.Slot(inPushOutput, 0);
                      hostCall(a, z.dog, u"Legs", mkGetter, -1, 0);
                      a.Slot(inPushOutput, 0);
                  }),
              "Integer:4");

    struct Write {
        const char16_t *name;
        Variant value;
    } writes[] = {{u"V", Variant(std::int32_t(3))}, {u"D", Variant(u"0.25")}, {u"E", Variant(std::int32_t(4))},
                  {u"S", Variant(std::int32_t(12))}, {u"I", Variant(u"99")},  {u"B", Variant(std::int32_t(0))}};
    for (const auto &k : writes)
        run(z.r, k.value, 0, [&](CodeAssembler &a) {
            a.Slot(inPushVar, -1);
            hostCall(a, internal, k.name, mkSetter, 0, 255);
            a.PushInt(0);
        });
    EXPECT_EQ(test::describe(v), "Integer:3");
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(e, 4.0L);
    EXPECT_EQ(s, u"12");
    EXPECT_EQ(i, 99);
    EXPECT_FALSE(b);
    // Constants get a getter only, so Answer cannot be assigned.
    EXPECT_FALSE(internal->PropertyByName(u"Answer")->Writeable());
}

// The argument readers, each applied to argument 0 of one host call.
TEST(HostCalls, ArgumentConversions)
{
    Zoo z;
    std::string reader, seen;
    // One registered method covers every reader; the case loop sets reader first, and the result
    // lands in seen through the reference capture.
    Handler probe{[&](TatVirtualMachine &m) {
        if (reader == "int")
            seen = std::to_string(m.GetInputArgAsInteger(0));
        else if (reader == "int64")
            seen = std::to_string(m.GetInputArgAsInt64(0));
        else if (reader == "bool")
            seen = m.GetInputArgAsBoolean(0) ? "true" : "false";
        else if (reader == "float")
            seen = std::to_string(m.GetInputArgAsFloat(0));
        else if (reader == "char")
            seen = std::to_string(int(m.GetInputArgAsChar(0)));
        else if (reader == "widechar")
            seen = std::to_string(int(m.GetInputArgAsWideChar(0)));
        else if (reader == "string")
            seen = toUtf8(m.GetInputArgAsString(0));
    }};
    // Probe is added after dog took its copies of animal's members, so the calls at 491 go through
    // animal.
    z.animal->DefineMethod(u"Probe", 1, tkNone, nullptr, probe.proc());
    // The expectations trace the rules. "3,6" reads with a comma decimal and rounds to 4; 2.5
    // gives 2 and 3.5 gives 4, halves going to even. Char takes a string's first character ("AB"
    // gives 65) or an integer's low byte (0x1241 gives 0x41 = 65); widechar keeps the low 16 bits
    // (0x12341 gives 0x2341 = 9025).
    struct Case {
        const char *reader;
        Variant arg;
        const char *expected;
    } cases[] = {
        {"int", Variant(u"3,6"), "4"},
        {"int", Variant(u"2.5"), "2"},
        {"int", Variant(3.5), "4"},
        {"int", Variant(true), "1"},
        {"int", Variant::null(), "0"},
        {"int64", Variant(std::int64_t(1) << 40), "1099511627776"},
        {"bool", Variant(true), "true"},
        {"bool", Variant(std::int32_t(-1)), "true"},
        {"bool", Variant(std::int32_t(2)), "true"},
        {"bool", Variant(0.4), "false"},
        {"float", Variant(u"1,25"), "1.250000"},
        {"char", Variant(u""), "0"},
        {"char", Variant(u"AB"), "65"},
        {"char", Variant(std::int32_t(0x1241)), "65"},
        {"widechar", Variant(std::int32_t(0x12341)), "9025"},
        {"string", Variant(std::int32_t(12)), "12"},
        {"string", Variant::null(), "!Could not convert variant of type (Null) into type (UnicodeString)"},
    };
    TatClass *animal = z.animal;
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.reader) + " " + test::describe(k.arg));
        reader = k.reader;
        seen.clear();
        // A Null input means "no arguments" to ExecuteSubroutine: push Null in the code instead.
        const std::string r = run(z.r, k.arg.isNull() ? Variant(std::int32_t(0)) : k.arg, 0, [&](CodeAssembler &a) {
            if (k.arg.isNull())
                a.PushConst(ctNull);
            else
                a.Slot(inPushVar, -1);
            hostCall(a, animal, u"Probe", mkMethod, 1, 1);
            a.PushInt(0);
        });
        // A failing call leaves seen empty, so the error text, cut before " when evaluating", is
        // compared instead.
        if (r[0] == '!')
            seen = r.substr(0, r.find(" when evaluating"));
        EXPECT_EQ(seen, k.expected);
    }
}

// ---- published properties ----------------------------------------------------------------------

const TatTypeInfo kAlignType{tkEnumeration, u"TAlign", {u"alNone", u"alTop", u"alClient"}, 0, false};
// A set over kAlignType stores one bit per element ordinal, so {alTop, alClient} is 2 + 4 = 6, as
// the Anchors write at 622 shows.
const TatTypeInfo kAnchorsType{tkSet, u"TAnchors", {}, 0, false, &kAlignType};
const TatTypeInfo kBooleanType{tkEnumeration, u"Boolean", {u"False", u"True"}, 0, true};

class TWidget : public TObject {
    TARN_HOST_CLASS_PUBLISHED(TWidget, TObject)
public:
    static std::span<const TatPropInfo> PublishedProperties();
    // The fields are int64, but the published kind decides what scripts see; Width reads back as
    // Integer and Visible as Boolean.
    std::int64_t width = 10, align = 0, anchors = 0, visible = 1;
    UString caption = u"w";
    double ratio = 0.5;
    // owner holds an object reference as a plain number inside a Variant.
    Variant owner = Variant(std::int64_t(0)), tag;
};

class TBigWidget : public TWidget {
    TARN_HOST_CLASS_PUBLISHED(TBigWidget, TWidget)
public:
    static std::span<const TatPropInfo> PublishedProperties();
    // 2^40 exceeds 32 bits, which shows tkInt64 reads back as Int64 without truncation.
    std::int64_t depth = 1LL << 40;
};

// The accessor lambdas use these casts and assume the object is a TWidget or a descendant.
TWidget &widget(TObject &o) { return static_cast<TWidget &>(o); }
const TWidget &widget(const TObject &o) { return static_cast<const TWidget &>(o); }

// Accessors of one field of TWidget in the raw form published properties use.
#define WIDGET_FIELD(field)                                                                 \
    [](const TObject &o) { return Variant(widget(o).field); },                              \
    [](TObject &o, const Variant &v) { widget(o).field = v; }
// WIDGET_ORDINAL stores through toInt64, while WIDGET_FIELD above assigns the Variant unchanged,
// so Owner and Tag keep whatever was written.
#define WIDGET_ORDINAL(field)                                                               \
    [](const TObject &o) { return Variant(widget(o).field); },                              \
    [](TObject &o, const Variant &v) { widget(o).field = v.toInt64(); }

std::span<const TatPropInfo> TWidget::PublishedProperties()
{
    // The array is static so the returned span stays valid after the call.
    static const TatPropInfo props[] = {
        {u"Width", tkInteger, nullptr, nullptr, WIDGET_ORDINAL(width)},
        {u"Caption", tkUString, nullptr, nullptr,
         [](const TObject &o) { return Variant(widget(o).caption); },
         [](TObject &o, const Variant &v) { widget(o).caption = v.toUString(); }},
        {u"Visible", tkEnumeration, &kBooleanType, nullptr, WIDGET_ORDINAL(visible)},
        {u"Align", tkEnumeration, &kAlignType, nullptr, WIDGET_ORDINAL(align)},
        {u"Anchors", tkSet, &kAnchorsType, nullptr, WIDGET_ORDINAL(anchors)},
        {u"Ratio", tkFloat, nullptr, nullptr,
         [](const TObject &o) { return Variant(widget(o).ratio); },
         [](TObject &o, const Variant &v) { widget(o).ratio = v.toDouble(); }},
        {u"Owner", tkClass, nullptr, TWidget::StaticClass(), WIDGET_FIELD(owner)},
        {u"Tag", tkVariant, nullptr, nullptr, WIDGET_FIELD(tag)},
        {u"Grid", tkArray, nullptr, nullptr, nullptr, nullptr},   // static arrays are not imported
        {u"OnClick", tkMethod, nullptr, nullptr, nullptr, nullptr}, // events only with event binding
        {u"Count", tkInteger, nullptr, nullptr, [](const TObject &o) { return Variant(widget(o).width); }, nullptr},
    };
    return props;
}

std::span<const TatPropInfo> TBigWidget::PublishedProperties()
{
    // Only Depth is listed; the registry adds the ancestors' properties, giving TBigWidget ten in
    // all.
    static const TatPropInfo props[] = {
        {u"Depth", tkInt64, nullptr, nullptr,
         [](const TObject &o) { return Variant(static_cast<const TBigWidget &>(o).depth); },
         [](TObject &o, const Variant &v) { static_cast<TBigWidget &>(o).depth = v.toInt64(); }},
    };
    return props;
}

TEST(PublishedProperties, ImportedSortedAndFilteredWithTheirAncestorsOnes)
{
    TestRegistry r;
    // Defining TBigWidget also defines its ancestor TWidget, which ClassByName then finds.
    TatClass *big = r.DefineClass(TBigWidget::StaticClass());
    TatClass *small = r.ClassByName(u"TWidget");
    // Grid and OnClick are absent under the default filter, and the rest appear sorted by name.
    EXPECT_EQ(test::memberNames(big->Properties()),
              (std::vector<std::string>{"Align", "Anchors", "Caption", "Count", "Depth", "Owner", "Ratio", "Tag",
                                        "Visible", "Width"}));
    // Nine is TWidget's eleven published entries minus Grid and OnClick.
    EXPECT_EQ(small->Properties().Count(), 9) << "its own import, not a copy";
    EXPECT_EQ(big->PropertyByName(u"Owner")->PropertyClass, TWidget::StaticClass());
    EXPECT_EQ(big->PropertyByName(u"Align")->PropTypeName(), u"TAlign");
    // Count has no setter, so it is imported read-only.
    EXPECT_FALSE(big->PropertyByName(u"Count")->Writeable());

    TestRegistry withEvents;
    // Adding the tkMethod bit to the filter is what lets OnClick be imported.
    withEvents.TypeInfoFilter |= 1u << tkMethod;
    EXPECT_NE(withEvents.DefineClass(TWidget::StaticClass())->PropertyByName(u"OnClick"), nullptr);
}

TEST(PublishedProperties, GenericAccessorsConvertByKind)
{
    TestRegistry r;
    TatClass *cls = r.DefineClass(TBigWidget::StaticClass());
    TBigWidget w;
    TWidget other;
    const Variant obj = ObjectToVariant(&w);
    auto read = [&](const UString &name) {
        return run(r, obj, 0, [&](CodeAssembler &a) {
            a.Slot(inPushVar, -1);
            hostCall(a, cls, name, mkGetter, -1, 0);
            a.Slot(inPushOutput, 0);
        });
    };
    auto write = [&](const UString &name, const std::function<void(CodeAssembler &)> &value) {
        return run(r, obj, 0, [&](CodeAssembler &a) {
            value(a);
            a.Slot(inPushVar, -1);
            // The value is pushed before the object, matching the setter order at 280.
            hostCall(a, cls, name, mkSetter, -1, 255);
            a.PushInt(0);
        });
    };
    EXPECT_EQ(read(u"Width"), "Integer:10");
    EXPECT_EQ(read(u"Visible"), "Boolean:True");
    EXPECT_EQ(read(u"Depth"), "Int64:1099511627776");
    EXPECT_EQ(read(u"Ratio"), "Double:0.5");
    EXPECT_EQ(read(u"Caption"), "UnicodeString:w");

    // "2,5" reads with a comma decimal, and the half goes to even, so it stores 2.
    write(u"Width", [](CodeAssembler &a) { a.PushStr(u"2,5"); });
    EXPECT_EQ(w.width, 2);
    // Enumeration names match ignoring case, so ALCLIENT stores ordinal 2. An unknown name stores
    // -1, and 1.4 rounds to 1.
    write(u"Align", [](CodeAssembler &a) { a.PushStr(u"ALCLIENT"); });
    EXPECT_EQ(w.align, 2);
    write(u"Align", [](CodeAssembler &a) { a.PushStr(u"alBottom"); });
    EXPECT_EQ(w.align, -1) << "an unknown name";
    write(u"Align", [](CodeAssembler &a) { a.PushDouble(1.4); });
    EXPECT_EQ(w.align, 1);
    write(u"Visible", [](CodeAssembler &a) { a.PushConst(ctFalse); });
    EXPECT_EQ(read(u"Visible"), "Boolean:False");
    // An array of alTop and 2 sets bits 1 and 2, stored as 6 and read back as Integer 6.
    write(u"Anchors", [](CodeAssembler &a) {
        a.PushStr(u"alTop");
        a.PushInt(2);
        a.Slot(inArrayOf, 2);
    });
    EXPECT_EQ(w.anchors, 6);
    EXPECT_EQ(read(u"Anchors"), "Integer:6");
    // Null clears the set to 0.
    write(u"Anchors", [](CodeAssembler &a) { a.PushConst(ctNull); });
    EXPECT_EQ(w.anchors, 0);
    write(u"Ratio", [](CodeAssembler &a) { a.PushStr(u"0,25"); });
    EXPECT_EQ(w.ratio, 0.25);
    write(u"Depth", [](CodeAssembler &a) { a.PushInt(7); });
    EXPECT_EQ(w.depth, 7);
    write(u"Caption", [](CodeAssembler &a) { a.PushInt(42); });
    EXPECT_EQ(w.caption, u"42");
    const Variant otherRef = ObjectToVariant(&other);
    // An object reference written as a plain integer is accepted when it names a live object,
    // while 777 is refused.
    write(u"Owner", [&](CodeAssembler &a) { a.PushInt(otherRef.toInt64()); });
    EXPECT_EQ(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(w.owner)), &other);
    EXPECT_EQ(write(u"Owner", [](CodeAssembler &a) { a.PushInt(777); }), "!Argument 0 is not a valid object reference");
    write(u"Tag", [](CodeAssembler &a) { a.PushStr(u"any"); });
    EXPECT_EQ(test::describe(w.tag), "UnicodeString:any");
}

} // namespace
} // namespace tarn
