// Names that the class registry supplies: class references and casts, properties and
// methods of objects and default instances, default properties, with, late binding, and
// the options and hooks of the scripter.
#include "compiler_fixture.h"

namespace tarn::test {
namespace {

// Fields map one to one onto the TatHostProperty that FindProperty fills. propClass is an index
// into FakeScripter::classes, or -1 for a property that gives no class. indexes is the number of
// array indexes the property takes.
struct FakeProp {
    std::u16string name;
    bool read = true, write = true;
    int indexes = 0;
    int propClass = -1;
    // Only properties with classLevel set are found when the compiler looks up a member of a class
    // reference, e.g. TThing.Version.
    bool classLevel = false;
};
// Mirrors TatHostMethod. defArgs is how many of args may be omitted; for Add, 2 args with 1
// default accept 1 to 2 parameters. byRef has one bit per argument; Swap's 1 marks the first
// argument as a variable reference.
struct FakeMethod {
    std::u16string name;
    int args = 0, defArgs = 0;
    bool result = false, resultObject = false;
    int resultClass = -1;
    std::uint32_t byRef = 0;
    // A method with implemented false is found by name but reported as not defined.
    bool implemented = true;
    bool classLevel = false;
};
struct FakeClass {
    std::u16string name;
    std::vector<FakeProp> props;
    std::vector<FakeMethod> methods;
    // Index into props of the property used for obj[...] access, or -1 when the class has none.
    int defaultProp = -1;
};

// A registry of a few classes, with the scripter options the compiler reads.
class FakeScripter : public TatScripterLink, public TatCompilerHost {
public:
    // The values are indexes into classes and must follow the order of the initializer below.
    enum { kVariant, kThing, kList, kApp };
    FakeScripter()
    {
        // Aggregate order follows the fake structs. {u"Name", true, false} is readable but not
        // writable. Make is a class-level method returning a TThing object. Version is a
        // class-level property. TList's Items takes one index and is its default property. TApp is
        // the class of the default instance.
        classes = {
            {u"TVariantObject", {}, {}, -1},
            {u"TThing",
             {{u"Count"}, {u"Name", true, false}, {u"Child", true, true, 0, kThing}, {u"Version", true, false, 0, -1, true}},
             {{u"Run"}, {u"Add", 2, 1, true}, {u"Swap", 2, 0, false, false, -1, 1},
              {u"Make", 0, 0, true, true, kThing, 0, true, true}, {u"Undefined", 0, 0, false, false, -1, 0, false},
              {u"Self", 0, 0, true, true, kThing}},
             -1},
            {u"TList", {{u"Items", true, true, 1}}, {}, 0},
            {u"TApp", {{u"Count"}, {u"Title"}}, {{u"Beep"}}, -1},
        };
    }
    // The TatClass pointers given to the compiler are addresses of entries in classes, and of()
    // and indexOf() undo the cast. The classes vector itself must not grow or reallocate while
    // those pointers are in use; UnknownElement only grows an entry's props.
    TatClass *cls(int i) const { return reinterpret_cast<TatClass *>(const_cast<FakeClass *>(&classes[size_t(i)])); }
    const FakeClass &of(const TatClass *c) const { return *reinterpret_cast<const FakeClass *>(c); }
    // Pointer difference from the start of the vector, so cls(kList) maps back to 2.
    int indexOf(const TatClass *c) const { return int(reinterpret_cast<const FakeClass *>(c) - classes.data()); }

    // TatScripterLink
    int ClassCount() const override { return int(classes.size()); }
    // Out-of-range indexes give nullptr instead of reading past the vector.
    TatClass *ClassByIndex(int i) const override { return i >= 0 && i < ClassCount() ? cls(i) : nullptr; }
    UString ClassName(const TatClass *c) const override { return of(c).name; }
    int MethodCount(const TatClass *c) const override { return int(of(c).methods.size()); }
    UString MethodName(const TatClass *c, int i) const override { return of(c).methods[size_t(i)].name; }
    // Procs, instance objects and inheritance checks are empty stubs, so the script can be
    // compiled against these classes but none of their members can run.
    TMachineProc MethodProc(const TatClass *, int) const override { return {}; }
    int PropertyCount(const TatClass *c) const override { return int(of(c).props.size()); }
    UString PropertyName(const TatClass *c, int i) const override { return of(c).props[size_t(i)].name; }
    TMachineProc PropertyGetter(const TatClass *, int) const override { return {}; }
    TMachineProc PropertySetter(const TatClass *, int) const override { return {}; }
    bool ObjectInheritsFrom(void *, const TatClass *) const override { return false; }
    bool DefaultPropertyOf(void *, TatDefaultProperty &) const override { return false; }
    void *DefaultInstance(int) const override { return nullptr; }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return -1; }
    bool OptionExplicit() const override { return optionExplicit; }

    // TatCompilerHost
    bool ShortBooleanEval() const override { return shortBooleanEval; }
    TatClass *VariantClass() const override { return cls(kVariant); }
    // The first property whose name matches case-insensitively wins. When classLevel is requested,
    // properties without classLevel are skipped, so TThing.Count fails where TThing.Version
    // succeeds. out receives the member and class indexes plus the property's class pointer or
    // nullptr.
    bool FindProperty(TatClass *c, const UString &name, bool classLevel, TatHostProperty &out) const override
    {
        const FakeClass &k = of(c);
        for (size_t i = 0; i < k.props.size(); ++i) {
            const FakeProp &p = k.props[i];
            if (!SameText(p.name, name) || (classLevel && !p.classLevel)) continue;
            out = {p.name, int(i), indexOf(c), k.name, p.read, p.write, p.indexes,
                   p.propClass >= 0 ? cls(p.propClass) : nullptr};
            return true;
        }
        return false;
    }
    // Same search as FindProperty over methods; Make is the only TThing method found at class
    // level.
    bool FindMethod(TatClass *c, const UString &name, bool classLevel, TatHostMethod &out) const override
    {
        const FakeClass &k = of(c);
        for (size_t i = 0; i < k.methods.size(); ++i) {
            const FakeMethod &m = k.methods[i];
            if (!SameText(m.name, name) || (classLevel && !m.classLevel)) continue;
            out = {m.name, int(i), indexOf(c), k.name, m.args, m.defArgs, m.result, m.resultObject,
                   m.resultClass >= 0 ? cls(m.resultClass) : nullptr, m.byRef, m.implemented};
            return true;
        }
        return false;
    }
    bool FindDefaultProperty(TatClass *c, TatHostProperty &out) const override
    {
        const FakeClass &k = of(c);
        // Looks the default property up again by name with classLevel false, so TList resolves to
        // Items at member 0 of class 2.
        return k.defaultProp >= 0 && FindProperty(c, k.props[size_t(k.defaultProp)].name, false, out);
    }
    int ScriptInstanceCount(TatScript &) const override { return 0; }
    TatClass *ScriptInstanceClass(TatScript &, int) const override { return nullptr; }
    // A single default instance of TApp, so bare Count, Title and Beep compile as calls on inst 0
    // of class 3.
    int DefaultInstanceCount() const override { return 1; }
    TatClass *DefaultInstanceClass(int) const override { return cls(kApp); }
    void UnknownElement(TatScript &, TElementContext &e) override
    {
        // Every name the compiler cannot resolve is recorded here, in the order the hook is
        // called.
        unknown.push_back(toUtf8(e.ElementName));
        // The size check adds Volume only the first time, because the scripter outlives each
        // compile of a fixture. RepeatChecking asks the compiler to look the name up again, and it
        // then finds Volume as property 2 of TApp.
        if (SameText(e.ElementName, u"Volume") && classes[kApp].props.size() == 2) {
            classes[kApp].props.push_back({u"Volume"});
            e.RepeatChecking = true;
        }
    }
    void LoadUnitLibrary(TatScript &, const UString &name, bool isDefault, bool) override
    {
        // The exception's text becomes the compile error, with the source position appended by the
        // compiler.
        if (SameText(name, u"Missing")) throw Exception(u"Library 'Missing' not found");
        // The suffix records whether the library came from a uses clause (isDefault) or an imports
        // clause.
        loads.push_back(toUtf8(name) + (isDefault ? ":uses" : ":imports"));
    }
    void PrepareExternalRoutine(TatScript &, TatRoutineInfo &r) override { externals.push_back(toUtf8(r.Name())); }

    std::vector<FakeClass> classes;
    bool optionExplicit = false;
    bool shortBooleanEval = false;
    std::vector<std::string> unknown, loads, externals;
};

// Formats the encoded member reference as decimal, the same way describeInstruction prints the
// operand after " ref ".
std::string ref(int member, int cls, int kind) { return std::to_string(EncodeMemberReference(member, cls, kind)); }

struct HostFixture {
    // Declared before f so it is constructed first; f stores its address and must not outlive it.
    FakeScripter scripter;
    PascalFixture f{&scripter};
    // The code of the main block between its entry and its epilogue.
    std::vector<std::string> body(const std::string &source)
    {
        auto all = f.code(source);
        size_t start = 0;
        while (start < all.size() && all[start].rfind("inPrepare ___MAIN___", 0) != 0) ++start;
        // When no main entry is found, start equals the size and the whole listing is returned.
        // Example: "x := 5" compiles to the entry, "inStoreVarInteger 1=5", "inPushVar Result@0"
        // and "inRet", so the body is the single store.
        if (all.size() < start + 3) return all;
        return {all.begin() + long(start) + 1, all.end() - 2};
    }
};

TEST(PascalHost, ClassReferencesAndCasts)
{
    HostFixture h;
    // Make is TThing's fourth method (member 3 of class 1) and class-level, so it can be called on
    // the class reference. The undeclared target x becomes local 1, after Result at 0.
    EXPECT_EQ(joined(h.body("x := TThing.Make")),
              joined({"inCallClassProc Make inst 1 args 0 idx 0 method ref " + ref(3, 1, mkMethod), "inPushOutput",
                      "inStoreVar x@1"}));
    EXPECT_EQ(joined(h.body("x := TThing.Version")),
              joined({"inCallClassProc Version inst 1 args 0 idx 0 ref " + ref(3, 1, mkGetter), "inPushOutput",
                      "inStoreVar x@1"}));
    // The class name matches case-insensitively; the listing keeps the spelling as written.
    EXPECT_EQ(joined(h.body("x := tthing")), joined({"inPushClass tthing 1", "inStoreVar x@1"}));
    // The cast reads the property on the argument's value, looked up in the cast's class.
    EXPECT_EQ(joined(h.body("var v;\r\nbegin x := TThing(v).Count end.")),
              joined({"inPushGlobalVar v@0", "inCallProc Count inst -1 args 0 idx 0 ref " + ref(0, 1, mkGetter),
                      "inPushOutput", "inStoreVar x@1"}));
    // A cast with as emits inCastClass after the value, rather than a member call.
    EXPECT_EQ(joined(h.body("var v;\r\nbegin x := v as TThing end.")),
              joined({"inPushGlobalVar v@0", "inCastClass TThing 1", "inStoreVar x@1"}));
}

TEST(PascalHost, DefaultInstancesComeAfterScriptNames)
{
    HostFixture h;
    // Names unknown to the script resolve to the default TApp instance: inst 0, class 3, with
    // Title written through its setter and Beep called as a method.
    EXPECT_EQ(joined(h.body("x := Count; Title := 'a'; Beep")),
              joined({"inCallProc Count inst 0 args 0 idx 0 ref " + ref(0, 3, mkGetter), "inPushOutput",
                      "inStoreVar x@1", "inPushString 'a'",
                      "inCallProc Title inst 0 args 255 idx 0 ref " + ref(1, 3, mkSetter),
                      "inCallProc Beep inst 0 args 0 idx 0 method ref " + ref(0, 3, mkMethod)}));
    // A local of the same name wins.
    const auto code = h.f.code("function F: Integer; var Count; begin Count := 1; Result := Count end;\r\nbegin end.");
    ASSERT_GE(code.size(), 4u);
    // The local Count is slot 1 and Result slot 0: the store and the copy touch only locals, and
    // no inCallProc on the default instance appears.
    EXPECT_EQ(code[2], "inStoreVarInteger 1=1");
    EXPECT_EQ(code[3], "inCopyVar 1->0");
}

TEST(PascalHost, VarParametersOfHostMethods)
{
    HostFixture h;
    // Swap's byRef mask 1 makes the first argument go through inPushVarByRef while the second is
    // pushed by value.
    EXPECT_EQ(joined(h.body("var o: TThing;\r\nbegin x := 1; o.Swap(x, x) end.")),
              joined({"inStoreVarInteger 1=1", "inPushGlobalVar o@0", "inPushVarByRef x@1", "inPushVar x@1",
                      "inCallProc Swap inst -1 args 2 idx 0 method ref " + ref(2, 1, mkMethod)}));
    EXPECT_EQ(h.f.compile("var o: TThing;\r\nbegin x := 1;\r\no.Swap(x + 1, x) end."),
              "Method 'Swap' expects variable reference.\r\nSource position: 3,8");
}

TEST(PascalHost, DefaultProperty)
{
    HostFixture h;
    // The index is evaluated first and parked with inSaveStackValue, then the object is pushed and
    // the index restored, so the getter sees object then index. idx 1 is the one index that Items
    // takes.
    EXPECT_EQ(joined(h.body("var o: TList;\r\nbegin x := o[2] end.")),
              joined({"inPushInteger 2", "inSaveStackValue 1", "inPushGlobalVar o@0", "inLoadStackValue 1",
                      "inCallProc Items inst -1 args 0 idx 1 ref " + ref(0, 2, mkGetter), "inPushOutput",
                      "inStoreVar x@1"}));
    // For a write the assigned value 5 is pushed before the index, and the rest follows the read
    // case.
    EXPECT_EQ(joined(h.body("var o: TList;\r\nbegin o[2] := 5 end.")),
              joined({"inPushInteger 5", "inPushInteger 2", "inSaveStackValue 1", "inPushGlobalVar o@0",
                      "inLoadStackValue 1", "inCallProc Items inst -1 args 255 idx 1 ref " + ref(0, 2, mkSetter)}));
}

TEST(PascalHost, WithStatements)
{
    HostFixture h;
    // Each with stores its object in a hidden #WithN local, and inWithObject N selects that object
    // just before each member access that resolves to it. In the assignment, the value 1 is pushed
    // before the object is selected.
    EXPECT_EQ(joined(h.body("var o: TThing;\r\nbegin with o do Count := 1; with o do Run end.")),
              joined({"inPushGlobalVar o@0", "inStoreVar #With1@1", "inPushInteger 1", "inWithObject 1",
                      "inCallProc Count inst -1 args 255 idx 0 ref " + ref(0, 1, mkSetter), "inPushGlobalVar o@0",
                      "inStoreVar #With2@2", "inWithObject 2",
                      "inCallProc Run inst -1 args 0 idx 0 method ref " + ref(0, 1, mkMethod)}));
    // The innermost object is searched first; names of neither fall through to the rest.
    EXPECT_EQ(joined(h.body("var o: TThing; l: TList;\r\nbegin with o, l do begin Items[0] := Count; Title := 'a' end end.")),
              joined({"inPushGlobalVar o@0", "inStoreVar #With1@1", "inPushGlobalVar l@1", "inStoreVar #With2@2",
                      "inWithObject 1", "inCallProc Count inst -1 args 0 idx 0 ref " + ref(0, 1, mkGetter),
                      "inPushOutput", "inPushInteger 0", "inWithObject 2",
                      "inCallProc Items inst -1 args 255 idx 1 ref " + ref(0, 2, mkSetter), "inPushString 'a'",
                      "inCallProc Title inst 0 args 255 idx 0 ref " + ref(1, 3, mkSetter)}));
}

TEST(PascalHost, LateBindingOnObjectsWithoutClass)
{
    HostFixture h;
    // With no class to check, any member name is accepted. A variable argument (z) is passed by
    // reference and a constant by value.
    EXPECT_EQ(joined(h.body("var v;\r\nbegin z := 1; v.Foo(z, 1); v.Bar := 2; y := v.Baz; v.Qux end.")),
              joined({"inStoreVarInteger 1=1", "inPushGlobalVar v@0", "inPushVarByRef z@1", "inPushInteger 1",
                      "inCallProc Foo inst -1 args 2 idx 0 method ref 3", "inPushInteger 2", "inPushGlobalVar v@0",
                      "inCallProc Bar inst -1 args 255 idx 0 ref 2", "inPushGlobalVar v@0",
                      "inCallProc Baz inst -1 args 0 idx 0 ref 1", "inPushOutput", "inStoreVar y@2",
                      "inPushGlobalVar v@0", "inCallProc Qux inst -1 args 0 idx 0 method ref 1"}));
}

TEST(PascalHost, ReservedWordAsMemberName)
{
    HostFixture h;
    // A reserved word after the dot is taken as a member name.
    EXPECT_EQ(joined(h.body("var v;\r\nbegin y := v.begin end.")),
              joined({"inPushGlobalVar v@0", "inCallProc begin inst -1 args 0 idx 0 ref 1", "inPushOutput",
                      "inStoreVar y@1"}));
}

TEST(PascalHost, ShortCircuitEvaluation)
{
    HostFixture h;
    h.scripter.shortBooleanEval = true;
    // With short evaluation, and binds tighter than or. inTestIfTrue ->9 jumps to the store at
    // index 9 when a is true, and inTestIfFalse ->8 skips the second a and the and, going straight
    // to the or at index 8.
    EXPECT_EQ(joined(h.f.code("var a, b, x;\r\nbegin x := a or b and a end.")),
              joined({"inGlobalPrepare 3", "inPrepare ___MAIN___ 1", "inPushGlobalVar a@0", "inTestIfTrue ->9",
                      "inPushGlobalVar b@1", "inTestIfFalse ->8", "inPushGlobalVar a@0", "inOperAnd", "inOperOr",
                      "inStoreGlobalVar x@2", "inPushVar Result@0", "inRet"}));
}

TEST(PascalHost, UnknownElementHookMayResolveOnSecondPass)
{
    HostFixture h;
    // The first lookup of Volume fails, the hook adds it, and the repeated check finds it as
    // member 2 of TApp on the default instance.
    EXPECT_EQ(joined(h.body("x := Volume")),
              joined({"inCallProc Volume inst 0 args 0 idx 0 ref " + ref(2, 3, mkGetter), "inPushOutput",
                      "inStoreVar x@1"}));
    // The hook adds nothing for Nowhere, so the error stands.
    EXPECT_EQ(h.f.compile("x := Nowhere"), "Unknown identifier or variable is not declared: 'Nowhere'.\r\nSource position: 1,12");
    EXPECT_EQ(h.scripter.unknown, (std::vector<std::string>{"Volume", "x", "Nowhere"}))
        << "the implicit declaration of a plain target comes after the hook";
}

TEST(PascalHost, LibrariesInSourceOrder)
{
    HostFixture h;
    // uses loads A then B as default libraries, then imports loads C; the order follows the
    // source.
    EXPECT_EQ(h.f.compile("uses A, B;\r\nimports C;\r\nbegin end."), "");
    EXPECT_EQ(h.scripter.loads, (std::vector<std::string>{"A:uses", "B:uses", "C:imports"}));
    ASSERT_EQ(h.f.script.UsedUnitList().Count(), 3);
    EXPECT_TRUE(h.f.script.UsedUnitList()[0].IsDefault);
    EXPECT_FALSE(h.f.script.UsedUnitList()[2].IsDefault);
    // The scripter's exception text is reported as a compile error with the position of the
    // clause.
    EXPECT_EQ(h.f.compile("uses Missing;"), "Library 'Missing' not found.\r\nSource position: 1,13");
}

TEST(PascalHost, ExternalRoutines)
{
    HostFixture h;
    // A doubled quote inside the library string stands for one quote, giving lib's.so.
    EXPECT_EQ(h.f.compile("function Beep2(a: Integer): Integer; stdcall; external 'user32.so' name 'MessageBeep';\r\n"
                          "procedure Other; external 'lib''s.so';\r\nbegin end."),
              "");
    // External routines are registered under their name prefixed with @.
    const TatRoutineInfo *r = h.f.script.ScriptInfo().RoutineByName(u"@Beep2");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->CallingConvention(), ccStdCall);
    EXPECT_EQ(u8(r->ExternalDll()), "user32.so");
    EXPECT_EQ(u8(r->ExternalName()), "MessageBeep");
    // An external routine has no body in the listing, so it has no declaration instruction.
    EXPECT_EQ(r->DeclarationInstruction(), nullptr);
    const TatRoutineInfo *o = h.f.script.ScriptInfo().RoutineByName(u"@Other");
    ASSERT_NE(o, nullptr);
    // Without a calling-convention directive the routine uses ccRegister, and without a name
    // clause its external name is the routine's own name.
    EXPECT_EQ(o->CallingConvention(), ccRegister);
    EXPECT_EQ(u8(o->ExternalDll()), "lib's.so");
    EXPECT_EQ(u8(o->ExternalName()), "Other");
    // The scripter is asked to prepare each external routine, in declaration order.
    EXPECT_EQ(h.scripter.externals, (std::vector<std::string>{"Beep2", "Other"}));
}

TEST(PascalHost, OptionExplicit)
{
    HostFixture h;
    // With explicit declarations required, an undeclared assignment target and an undeclared loop
    // variable are errors, each with its own message.
    h.scripter.optionExplicit = true;
    EXPECT_EQ(h.f.compile("y := 1"), "Unknown identifier or variable is not declared: 'y'.\r\nSource position: 1,3");
    EXPECT_EQ(h.f.compile("for i := 1 to 2 do begin end"), "Undeclared variable 'i'.\r\nSource position: 1,16");
}

struct ErrorCase {
    const char *name;
    const char *statement;
    const char *error;
};

class PascalHostErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PascalHostErrors, Message)
{
    HostFixture h;
    // Each statement is compiled inside a program declaring o as a TThing and v without a type.
    const std::string error = h.f.compile(std::string("var o: TThing; v;\r\nbegin ") + GetParam().statement + " end.");
    // Only the text before the source position is compared, so the cases do not depend on columns.
    // If the marker is missing, find gives npos and the whole message is compared.
    EXPECT_EQ(error.substr(0, error.find(".\r\nSource position")), GetParam().error) << GetParam().statement;
}

// Each case's name field becomes the test name. TooFewWithDefaults follows from Add having 2 args
// with 1 default, and WithUntypedVariable from v having no declared class.
INSTANTIATE_TEST_SUITE_P(Cases, PascalHostErrors, ::testing::Values(
    ErrorCase{"NoResult", "x := o.Run", "Method 'Run' not result any value"},
    ErrorCase{"NoResultInChain", "o.Run.Count := 1", "Method 'Run' not result any value"},
    ErrorCase{"ResultNotObject", "o.Add(1).Count := 1", "Method 'Add' not result an object"},
    ErrorCase{"TooFewWithDefaults", "o.Add", "Not enough actual parameters for method 'Add'. Expected 1 to 2 parameters"},
    ErrorCase{"TooFew", "o.Swap(v)", "Not enough actual parameters for method 'Swap'. Expected 2 parameters"},
    ErrorCase{"TooMany", "o.Add(1, 2, 3)", "Too many parameters for method 'Add'. Expected 2 parameters"},
    ErrorCase{"NotDefined", "o.Undefined", "Method 'Undefined' was not defined"},
    ErrorCase{"AssignToMethod", "o.Run := 1", "Assign to method 'Run' is not allowed"},
    ErrorCase{"MethodIndexed", "x := o.Self[1]", "Method indexation as an array is not supported"},
    ErrorCase{"ReadOnlyProperty", "o.Name := 'x'", "Property 'Name' cannot be written"},
    ErrorCase{"PropertyCalled", "o.Count", "Property 'Count' cannot be called as a method"},
    ErrorCase{"UnknownMember", "x := o.Nope", "Unknown member identifier: 'Nope'"},
    ErrorCase{"UnknownMemberMethod", "o.Count(1)", "Unknown member method: 'Count'"},
    ErrorCase{"ClassIndexed", "x := TThing[1]", "Invalid use of class reference 'TThing'"},
    ErrorCase{"WithoutObject", "with True do Run", "Object required in \"with\" clause"},
    ErrorCase{"WithUntypedVariable", "with v do Run",
              "Undefined class in \"with\" clause. \r\nCast the expression to a known class or use a variable that was "
              "declared with a defined class"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PascalHost, IndexCountOfProperty)
{
    HostFixture h;
    // Items takes one index, so reading it without brackets fails and reports 1 dimension.
    EXPECT_EQ(h.f.compile("var l: TList;\r\nbegin x := l.Items end."),
              "Invalid array indexing for property 'Items'. Expected 1 dimensions.\r\nSource position: 2,20");
}

} // namespace
} // namespace tarn::test
