// The machine side of host calls: argument conversions, property assignment, var arguments
// and late binding by name with its errors.
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

// One class "THost" with what the cases need; its object is the default instance 0.
struct Host {
    // The handler bodies are set after the tables take probe.proc(), getter.proc() and the rest,
    // and the tests replace probe.fn on a built Host and still see the new body run, so a table
    // entry reaches the HostFn's current fn rather than a copy of it.
    Host()
    {
        // Sum takes the two numbers after its handler as 2 parameters with 1 of them defaulted, so
        // the late-binding table expects "1 to 2 parameters" for it, while Exact with 1 and 0
        // expects exactly 1; Hollow has no procedure at all.
        cls.methods = {{u"Probe", probe.proc()},
                       {u"Sum", sum.proc(), {}, 2, 1},
                       {u"Exact", sum.proc(), {}, 1, 0},
                       {u"Hollow", {}}};
        // Value can be read and written, ReadOnly has no setter and WriteOnly no getter; each
        // missing side produces its own late-binding error.
        cls.properties = {{u"Value", getter.proc(), setter.proc()},
                          {u"ReadOnly", getter.proc(), {}},
                          {u"WriteOnly", {}, setter.proc()}};
        // THost is class 0 and object is default instance 0, which is why call() searches from
        // index 0 and why Probe is found at index 0.
        link.classes = {&cls};
        link.defaultInstances = {&object};
        // value is the property's only storage: a setter call followed by a getter call reads back
        // what was assigned.
        getter.fn = [this](TatVirtualMachine &m) { m.ReturnOutputArg(value); };
        setter.fn = [this](TatVirtualMachine &m) {
            // seenCount stays -1 until a setter runs; an assignment records 255 here, not 1.
            seenCount = m.InputArgCount();
            value = m.GetInputArg(0);
        };
        // Sum and Exact share this body; with no arguments the loop does not run and the result is
        // Int64:0, as the "read a method" case expects.
        sum.fn = [](TatVirtualMachine &m) {
            std::int64_t t = 0;
            for (int i = 0; i < m.InputArgCount(); ++i)
                t += m.GetInputArgAsInteger(i);
            m.ReturnOutputArg(Variant(t));
        };
    }
    // Runs routine T(arg) whose body is `body`, returning the outcome text.
    std::string run(const std::function<void(CodeAssembler &)> &body, const Variant &arg = Variant::null())
    {
        // Each run gets a new script and machine on the same link, so only the Host fields (value,
        // seenCount, the handlers) carry over between runs.
        TestScript ts(&link);
        CodeAssembler a(ts.script);
        // T has one local (slot 0) and one argument (slot -1); bodies use slot 0 as scratch and
        // slot -1 for the value passed in.
        a.Prepare(u"T", 1, 1);
        body(a);
        a.Op(inRet);
        a.Finish();
        // Without an explicit arg, a default-constructed Variant is passed; otherwise arg is the
        // argument list, such as the one-element vector in ArgumentConversions.
        return runtimeOutcome([&] { return ts.vm().ExecuteSubroutine(u"T", arg.isNull() ? Variant() : arg); });
    }
    // A host call; `bound` false leaves only the kind (late binding), -1 object from stack.
    TSimplifiedCode &call(CodeAssembler &a, const UString &member, int kind, int args, bool method, bool bound,
                          int instance = 0)
    {
        TSimplifiedCode &c = a.Op(inCallProc);
        // An instance of -1 takes the object from the stack below the arguments; 0 uses default
        // instance 0.
        c.vInteger = instance;
        // 255 marks a property assignment, which carries the assigned value as its single
        // argument.
        c.vByte = std::uint8_t(args);
        c.vSmallInt = method ? 1 : 0;
        c.vString = member;
        c.vString2 = u"THost";
        // The index is looked up even when unbound, but it is only encoded when bound is true.
        int index = kind == mkMethod ? FindMethodIndexNear(link, klass(), 0, member)
                                     : FindPropertyIndexNear(link, klass(), 0, member);
        // An unbound call keeps just the kind, which MemberRefIsLateBound reports as late bound,
        // so the machine resolves vString by name at run time.
        c.vSave2() = bound ? EncodeMemberReference(index, 0, kind) : kind;
        return c;
    }
    // The lookup helpers and CurrentClass work with TatClass pointers, so the fake class is handed
    // over by address.
    TatClass *klass() { return reinterpret_cast<TatClass *>(&cls); }

    HostFn probe, sum, getter, setter;
    FakeClass cls{u"THost"};
    FakeObject object{&cls};
    FakeScripter link;
    Variant value;
    int seenCount = -1;
};

// Errors of late binding carry the source position; the tables compare the text before it.
std::string withoutPosition(std::string s)
{
    // For example, "!Unknown method: 'Nope'.\r\nSource position: 1,0" becomes "!Unknown method:
    // 'Nope'"; the period before the break is dropped too.
    const auto cut = s.find(".\r\nSource position");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

// Each case passes one value as T's argument and reads it back through a single typed accessor.
// The strings show a comma accepted as the decimal mark ("3,6" gives 4). Halves go to the even
// neighbour: "2.5" gives 2 and 3.5 gives 4. Out-of-range integers keep their low bits: 321 as char
// is 321 - 256 = 65, and 70000 as wide char is 70000 - 65536 = 4464.
TEST(HostCalls, ArgumentConversions)
{
    struct Case {
        Variant arg;
        std::function<std::string(TatVirtualMachine &)> read;
        const char *expected;
    };
    auto asInt = [](TatVirtualMachine &m) { return std::to_string(m.GetInputArgAsInteger(0)); };
    auto asBool = [](TatVirtualMachine &m) { return std::string(m.GetInputArgAsBoolean(0) ? "true" : "false"); };
    auto asChar = [](TatVirtualMachine &m) { return std::to_string(m.GetInputArgAsChar(0)); };
    auto asWide = [](TatVirtualMachine &m) { return std::to_string(int(m.GetInputArgAsWideChar(0))); };
    // std::to_string prints six decimals, hence "1.500000" in the table.
    auto asFloat = [](TatVirtualMachine &m) { return std::to_string(m.GetInputArgAsFloat(0)); };
    auto asString = [](TatVirtualMachine &m) { return toUtf8(m.GetInputArgAsString(0)); };
    const std::vector<Case> cases = {
        {S(u"3,6"), asInt, "4"},
        {S(u"2.5"), asInt, "2"},
        {D(3.5), asInt, "4"},
        {Variant(true), asInt, "1"},
        {Variant::null(), asInt, "0"},
        {Variant(true), asBool, "true"},
        {I32(-1), asBool, "true"},
        {I32(2), asBool, "true"},
        {I32(0), asBool, "false"},
        {S(u""), asChar, "0"},
        {S(u"AB"), asChar, "65"},
        {I32(321), asChar, "65"},
        {I32(70000), asWide, "4464"},
        {S(u"1,5"), asFloat, "1.500000"},
        {Variant(false), asFloat, "0.000000"},
        {I64(12), asString, "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.arg));
        // A new Host per case keeps each case's probe.fn and captured `seen` apart.
        Host h;
        std::string seen;
        h.probe.fn = [&](TatVirtualMachine &m) { seen = c.read(m); };
        h.run([&](CodeAssembler &a) {
            a.Slot(inPushVar, -1);
            // The argument pushed from slot -1 is the one value Probe receives as input argument
            // 0.
            h.call(a, u"Probe", mkMethod, 1, true, true);
        }, Variant::createVector({c.arg}));
        EXPECT_EQ(seen, c.expected);
    }
}

// Null converts to 0 as an integer (see the conversion table) but is refused when text is asked
// for.
TEST(HostCalls, NullIsRefusedAsText)
{
    Host h;
    h.probe.fn = [](TatVirtualMachine &m) { m.GetInputArgAsString(0); };
    EXPECT_EQ(h.run([&](CodeAssembler &a) {
        a.PushConst(ctNull);
        h.call(a, u"Probe", mkMethod, 1, true, true);
    }), "!Could not convert variant of type (Null) into type (UnicodeString)");
}

TEST(HostCalls, PropertyAssignmentSeesCount255AndTheValueAsArgumentZero)
{
    Host h;
    EXPECT_EQ(h.run([&](CodeAssembler &a) {
        a.PushStr(u"new");
        // The value "new" is pushed first, so the setter finds it as argument 0 even though the
        // count it sees is 255.
        h.call(a, u"Value", mkSetter, 255, false, true);
        h.call(a, u"Value", mkGetter, 0, false, true);
        // inPushOutput brings the getter's result onto the stack, so T returns it.
        a.Slot(inPushOutput, 0);
    }), "UnicodeString:new");
    EXPECT_EQ(h.seenCount, 255);
}

TEST(HostCalls, VarArgumentsAndTheirRefusal)
{
    Host h;
    // SetInputArg writes through a reference argument and refuses a plain value, as the next two
    // runs show.
    h.probe.fn = [](TatVirtualMachine &m) { m.SetInputArg(0, Variant(std::int32_t(5))); };
    // By reference: the local sees the value after the call.
    EXPECT_EQ(h.run([&](CodeAssembler &a) {
        // Pushing local 0 by reference lets the write inside Probe reach the local that is read
        // after the call.
        a.Slot(inPushVarByRef, 0);
        h.call(a, u"Probe", mkMethod, 1, true, true);
        a.Slot(inPushVar, 0);
    }), "Integer:5");
    // By value: refused.
    EXPECT_EQ(h.run([&](CodeAssembler &a) {
        a.Slot(inPushVar, 0);
        h.call(a, u"Probe", mkMethod, 1, true, true);
    }), "!Method expects argument 0 as variable reference");
    // SetInputArgIfByRef leaves a value argument alone.
    h.probe.fn = [](TatVirtualMachine &m) { m.SetInputArgIfByRef(0, Variant(std::int32_t(5))); };
    // Local 0 keeps the 1 stored before the call; it prints as Int64 because PushInt values are
    // Int64, while the 5 written inside Probe was an Integer.
    EXPECT_EQ(h.run([&](CodeAssembler &a) {
        a.PushInt(1);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVar, 0);
        h.call(a, u"Probe", mkMethod, 1, true, true);
        a.Slot(inPushVar, 0);
    }), "Int64:1");
}

TEST(HostCalls, MemberNamesOfTheCallInProgress)
{
    Host h;
    std::string names;
    h.probe.fn = [&](TatVirtualMachine &m) {
        names = toUtf8(m.CurrentMethodName()) + "|" + toUtf8(m.CurrentPropertyName());
    };
    h.run([&](CodeAssembler &a) { h.call(a, u"Probe", mkMethod, 0, true, true); });
    // CurrentPropertyName is empty during a method call, so only the method name appears before
    // the bar.
    EXPECT_EQ(names, "Probe|");
}

// Member 0 of class 0 (in the scripter, TComponent's Create) must stay apart from a bare
// kind: a class-level call has no late binding to fall back on.
TEST(HostCalls, FirstMemberOfFirstClassIsBoundNotLate)
{
    Host h;
    int calls = 0;
    h.probe.fn = [&](TatVirtualMachine &) { ++calls; };
    // Probe must really be member 0 of class 0 for this test to check what it claims.
    ASSERT_EQ(FindMethodIndexNear(h.link, h.klass(), 0, u"Probe"), 0);
    const std::string got = h.run([&](CodeAssembler &a) {
        TSimplifiedCode &c = h.call(a, u"Probe", mkMethod, 0, true, true);
        // Turning the call into a class-level call with vInteger 0 names class 0 and removes the
        // object; the encoded reference (0, 0, mkMethod) must still count as bound.
        c.OpCode = inCallClassProc;
        c.vInteger = 0;
    });
    // rfind with position 0 tests for a leading "!", which marks an error outcome.
    EXPECT_EQ(got.rfind("!", 0), std::string::npos) << got;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(MemberRefIsLateBound(EncodeMemberReference(0, 0, mkMethod)));
    EXPECT_TRUE(MemberRefIsLateBound(mkMethod));
}

TEST(HostCalls, LateBindingFindsMembersByNameAndReportsWhatIsWrong)
{
    struct Case {
        const char *name;
        UString member;
        int kind;
        int args;
        bool method;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"method", u"sum", mkMethod, 2, true, "Int64:3"},
        {"default argument left out", u"Sum", mkMethod, 1, true, "Int64:1"},
        {"too many", u"Sum", mkMethod, 3, true, "!Too many parameters for method 'Sum'. Expected 2 parameters"},
        {"not enough (defaults)", u"Sum", mkMethod, 0, true,
         "!Not enough actual parameters for method 'Sum'. Expected 1 to 2 parameters"},
        {"not enough", u"Exact", mkMethod, 0, true,
         "!Not enough actual parameters for method 'Exact'. Expected 1 parameters"},
        {"unknown method", u"Nope", mkMethod, 0, true, "!Unknown method: 'Nope'"},
        {"method without procedure", u"Hollow", mkMethod, 0, true, "!Method 'Hollow' was not defined"},
        {"read", u"Value", mkGetter, 0, false, "UnicodeString:v"},
        {"read a method", u"Sum", mkGetter, 0, false, "Int64:0"},
        {"property called", u"Value", mkGetter, 0, true, "!Property 'Value' cannot be called as a method"},
        {"read write-only", u"WriteOnly", mkGetter, 0, false, "!Property 'WriteOnly' cannot be readed"},
        {"read unknown", u"Zz", mkGetter, 0, false, "!Unknown property or method: 'Zz'"},
        {"write", u"Value", mkSetter, 255, false, "Null"},
        {"write read-only", u"ReadOnly", mkSetter, 255, false, "!Property 'ReadOnly' cannot be written"},
        {"write a method", u"Sum", mkSetter, 255, false, "!Assign to method 'Sum' is not allowed"},
        {"write unknown", u"Zz", mkSetter, 255, false, "!Unknown property: 'Zz'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        // Reads of Value therefore give "UnicodeString:v".
        h.value = S(u"v");
        const std::string got = h.run([&](CodeAssembler &a) {
            // For an assignment the value goes below the object; otherwise the object comes first
            // and the arguments 1, 2, ... follow, so Sum with two arguments gives 1 + 2 = 3.
            if (c.args == 255) {
                a.PushStr(u"assigned");
                // The object travels as an integer holding its address.
                a.Op(inPushInteger).vInt64 = std::int64_t(reinterpret_cast<std::intptr_t>(&h.object));
            } else {
                a.Op(inPushInteger).vInt64 = std::int64_t(reinterpret_cast<std::intptr_t>(&h.object));
                for (int i = 0; i < c.args; ++i)
                    a.PushInt(1 + i);
            }
            // Unbound, with instance -1: the member is found by name on the object taken from the
            // stack. The "sum" case shows the match ignores case.
            h.call(a, c.member, c.kind, c.args, c.method, false, -1);
            // An assignment leaves no output to push, so the "write" case ends as Null.
            if (c.args != 255)
                a.Slot(inPushOutput, 0);
        });
        EXPECT_EQ(withoutPosition(got), c.expected);
        // Beyond the Null result, the assignment must have reached the setter.
        if (std::string(c.name) == "write") {
            EXPECT_EQ(describe(h.value), "UnicodeString:assigned");
        }
    }
}

TEST(HostCalls, LateBindingWithoutAnObject)
{
    Host h;
    for (int kind : {mkGetter, mkSetter, mkMethod}) {
        const std::string got = h.run([&](CodeAssembler &a) {
            if (kind == mkSetter)
                a.PushInt(1);
            // An object value of 0 stands for no object, so each kind fails before any member is
            // looked up.
            a.PushInt(0); // no object
            h.call(a, u"Value", kind, kind == mkSetter ? 255 : 0, kind == mkMethod, false, -1);
        });
        EXPECT_EQ(withoutPosition(got), kind == mkMethod ? "!Object or Record required to access method: 'Value'"
                                                         : "!Object or Record required to access property: 'Value'");
        // Unlike the table above, this test keeps the source position suffix in the message and
        // checks for it.
        EXPECT_NE(got.find(".\r\nSource position: "), std::string::npos);
    }
}

// A call on no object takes only its operands off the stack: a default instance that does
// not exist, and a with object that is nil (the object is never on the stack there). The
// slots below the call - here a value pushed before it - stay where they were.
TEST(HostCalls, CallsWithoutAnObjectTakeOnlyTheirOperands)
{
    Host h;
    int calls = 0;
    // calls counts only the runs in which the handler was reached with no current object.
    HostFn noObject{[&](TatVirtualMachine &m) { calls += m.CurrentObject() == nullptr; }};
    // Appended after construction, NoObject is still found, because call() looks members up at
    // assembly time.
    h.cls.methods.push_back({u"NoObject", noObject.proc()});
    auto pushedBeforeTheCall = [&](bool with) {
        return h.run([&](CodeAssembler &a) {
            // The 7 sits below the call's operands; it must still be on top once the call has
            // taken its one argument.
            a.PushInt(7);
            a.Slot(inStoreVarConst, 0, ctNil); // the with object: nil
            a.PushInt(1);
            if (with)
                a.Slot(inWithObject, 0); // right in front of the call it feeds
            // The default instance 5 does not exist, since the link lists only one default
            // instance; with `with`, the nil local supplies the object instead.
            h.call(a, u"NoObject", mkMethod, 1, true, true, with ? -1 : 5);
            // The call pushes no output here, so this store pops whatever is on top; getting
            // Int64:7 proves the call removed nothing below its own operand.
            a.Slot(inStoreVar, 0);
            a.Slot(inPushVar, 0);
        });
    };
    EXPECT_EQ(pushedBeforeTheCall(false), "Int64:7") << "default instance 5 does not exist";
    EXPECT_EQ(pushedBeforeTheCall(true), "Int64:7") << "with on nil";
    // Both runs must have reached the handler with no current object.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

TEST(HostCalls, EnumerationAndSetConversions)
{
    const std::vector<UString> names = {u"alLeft", u"alRight", u"alTop"};
    using VM = TatVirtualMachine;
    // Names match regardless of case, and a name not in the list gives -1.
    EXPECT_EQ(VM::EnumerationFromVariant(S(u"ALRIGHT"), names), 1);
    EXPECT_EQ(VM::EnumerationFromVariant(S(u"alBottom"), names), -1);
    // A number is taken as the index and rounded, so 1.5 gives 2.
    EXPECT_EQ(VM::EnumerationFromVariant(D(1.5), names), 2);
    // Names become bits by their index: alLeft is bit 0 and alTop is bit 2, giving 0b101 = 5.
    EXPECT_EQ(VM::SetFromVariant(Variant::createVector({S(u"alLeft"), S(u"alTop")}), names), 0b101);
    // With no names, numbers are used as bit positions; the expected mask has only bit 1 set.
    EXPECT_EQ(VM::SetFromVariant(Variant::createVector({I32(1), I32(33)}), {}), 0b10);
    EXPECT_EQ(VM::SetFromVariant(Variant::createVector({}), names), 0);
    // A lone string rather than an array gives alTop's index, 2, not the mask 0b100.
    EXPECT_EQ(VM::SetFromVariant(S(u"alTop"), names), 2);
}

} // namespace
} // namespace tarn::test
