// The registry as real scripters with the system library use it: classes that scripts
// construct (TObject.Create, TComponent.Create), a registry copied into another scripter,
// the machine and the scripter as objects, compiled code carried between two scripters whose
// registries were built in different orders, used units that are scripts, and declaration
// texts of registry members.
#include "engine/host/host_call.h"
#include "engine/host/member_declarations.h"
#include "engine/host/scripter.h"
#include "engine/runtime/code_assembler.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/variant_test_util.h"
#include "scripting/libs/program_libraries.h"
#include "scripting/libs/system_library.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarn {
namespace {

// Has only a default constructor, which leaves Size at 7; a script's TGadget.Create must give an
// object with that value.
class TGadget : public TObject {
    TARN_HOST_CLASS(TGadget, TObject)
public:
    int Size = 7;
};

// Its only constructor takes a size, so scripts have no way to create one.
class TNoPlain : public TObject {
    TARN_HOST_CLASS(TNoPlain, TObject)
public:
    explicit TNoPlain(int size) : Size(size) {}
    int Size;
};

// Takes an owner, so TWidget.Create(Owner) in a script builds it through this constructor.
class TWidget : public TComponent {
    TARN_HOST_CLASS(TWidget, TComponent)
public:
    explicit TWidget(TComponent *owner = nullptr) : TComponent(owner) {}
};

// A component without an owner constructor.
class TFixedComp : public TComponent {
    TARN_HOST_CLASS(TFixedComp, TComponent)
public:
    // Only a constructor without an owner, so the owner form of Create used for components is
    // refused.
    TFixedComp() : TComponent(nullptr) {}
};

// A lambda as a host routine; it must outlive the registrations that use it.
struct Handler {
    std::function<void(TatVirtualMachine &)> fn;
    TMachineProc proc()
    {
        // A captureless trampoline paired with this; it casts the pointer back and calls fn. The
        // Handler must neither move nor die while a registration holds that pointer.
        return {[](void *o, TatVirtualMachine &m) { static_cast<Handler *>(o)->fn(m); }, this};
    }
};

// Gets the object the running method was called on. dynamic_cast to a reference throws
// std::bad_cast if that object is not a TGadget.
TGadget &gadget(TatVirtualMachine &m) { return dynamic_cast<TGadget &>(*CurrentHostObject(m)); }

// The gadget's members and two scripter-level routines, defined in either order.
struct GadgetMembers {
    Handler answer{[](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(42))); }};
    Handler getSize{[](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(gadget(m).Size))); }};
    // The setter takes its new value from input argument 0.
    Handler setSize{[](TatVirtualMachine &m) { gadget(m).Size = m.GetInputArgAsInteger(0); }};
    Handler twice{
        [](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(2 * m.GetInputArgAsInteger(0)))); }};
    Handler hello{[](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(UString(u"hello"))); }};

    // The same members are registered in two orders, so they receive different indexes. Spare
    // shares Answer's routine only to shift Answer's method index between the orders: Answer,
    // Spare forward, but Spare, Answer reversed.
    void define(TatCustomScripter &s, bool reversed)
    {
        TatClass *cls = s.DefineClass(TGadget::StaticClass());
        auto method = [&] { cls->DefineMethod(u"Answer", 0, tkInteger, nullptr, answer.proc()); };
        auto spare = [&] { cls->DefineMethod(u"Spare", 0, tkInteger, nullptr, answer.proc()); };
        auto property = [&] { cls->DefineProp(u"Size", tkInteger, getSize.proc(), setSize.proc()); };
        auto twiceFn = [&] { s.DefineMethod(u"Twice", 1, tkInteger, nullptr, twice.proc()); };
        auto helloFn = [&] { s.DefineMethod(u"Hello", 0, tkString, nullptr, hello.proc()); };
        if (reversed) {
            // The comma operator runs the registrations left to right.
            property(), spare(), method(), helloFn(), twiceFn();
        } else {
            method(), spare(), property(), twiceFn(), helloFn();
        }
    }
};

class HostObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The libraries are registered before any scripter is built. The default machine class is
        // swapped for the test factory, and TearDown restores the saved one so later tests are
        // unaffected.
        RegisterScriptingLibraries();
        saved = TatCustomScripter::DefaultMachineClass();
        TatCustomScripter::SetDefaultMachineClass(test::testMachineFactory());
    }
    void TearDown() override { TatCustomScripter::SetDefaultMachineClass(saved); }

    // The result's text, or "!" and the runtime error's message before its decoration.
    static std::string run(TatCustomScripter &s, const UString &program)
    {
        s.SetSourceText(program);
        try {
            // describe gives type and value, such as "Boolean:True".
            return test::describe(s.Execute());
        } catch (const EatScripterRuntime &e) {
            const std::string msg = toUtf8(e.OriginalMessage());
            // Cuts the message at the instruction decoration so cases compare only the message
            // itself. If that suffix is missing, find returns npos and substr keeps the whole
            // text.
            return "!" + msg.substr(0, msg.find(" when evaluating instruction"));
        }
    }
    template <class T>
    static T *objectIn(const Variant &v)
    {
        // Variant to address to TObject, then a checked cast; nullptr if the object is gone or of
        // another class.
        return dynamic_cast<T *>(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(v)));
    }

    TatCustomScripter::MachineClass saved;
};

// ---- construction by scripts ------------------------------------------------------------

TEST_F(HostObjects, ObjectCreateUsesThePlainConstructorOfTheClassNamed)
{
    TatPascalScripter s;
    s.DefineClass(TGadget::StaticClass());
    s.DefineClass(TNoPlain::StaticClass());
    s.SetSourceText(u"begin\r\n  Result := TGadget.Create;\r\nend.");
    // Nothing else frees a script-made object here, so the test owns it.
    std::unique_ptr<TGadget> made(objectIn<TGadget>(s.Execute()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size, 7);

    // run replaces the source, so the same scripter, with its classes, is reused.
    EXPECT_EQ(run(s, u"begin\r\n  Result := TNoPlain.Create;\r\nend."),
              "!Class TNoPlain has no plain constructor that scripts can call");
}

TEST_F(HostObjects, ComponentCreateUsesTheOwnerConstructorOfTheClassNamed)
{
    TatPascalScripter s;
    s.DefineClass(TWidget::StaticClass());
    s.DefineClass(TFixedComp::StaticClass());
    s.SetSourceText(u"var Owner;\r\nbegin\r\n  Owner := TComponent.Create(nil);\r\n"
                    u"  Result := [Owner, TWidget.Create(Owner)];\r\nend.");
    const Variant r = s.Execute();
    // The owner is freed by the test; the widget's link to it is checked through Owner and
    // ComponentCount.
    std::unique_ptr<TComponent> owner(objectIn<TComponent>(r.arrayGet({0})));
    ASSERT_NE(owner, nullptr);
    auto *widget = objectIn<TWidget>(r.arrayGet({1}));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->Owner(), owner.get());
    EXPECT_EQ(owner->ComponentCount(), 1);

    // A class with no owner constructor gets a different refusal from the one with no plain
    // constructor.
    EXPECT_EQ(run(s, u"begin\r\n  Result := TFixedComp.Create(nil);\r\nend."),
              "!Class TFixedComp cannot be created by scripts");
    // A plain object is no owner.
    EXPECT_EQ(run(s, u"var O;\r\nbegin\r\n  O := TObject.Create;\r\n  try\r\n    Result := TWidget.Create(O);\r\n"
                     u"  finally\r\n    O.Free;\r\n  end;\r\nend."),
              "!Owner must be a component");
}

// ---- copying a registry -----------------------------------------------------------------

TEST_F(HostObjects, ClassesSetterCopiesClassesAndRebindsToTheTarget)
{
    // members outlives both scripters, because their registrations point into its handlers.
    GadgetMembers members;
    auto source = std::make_unique<TatPascalScripter>();
    members.define(*source, false);
    source->AddConstant(u"Seven", Variant(std::int32_t(7)));
    // A library loaded in the source only, to check that the target gains nothing bound to the
    // source.
    source->LoadLibrary(u"qrvmTBytes", true, false);

    TatPascalScripter target;
    // Copies the source's registry into the target.
    target.SetClasses(source->Classes());
    TatClass *root = target.ClassByName(u"TObject");
    ASSERT_NE(root, nullptr);
    // Bound to the target's own system library, not to the source's.
    EXPECT_EQ(root->MethodByName(u"Create")->Proc.Object,
              static_cast<void *>(target.FindLibraryByClass(TatSystemLibrary::StaticClass())));
    // A library the target has not loaded brings nothing that would call into the source's.
    EXPECT_EQ(target.InternalClass()->MethodByName(u"qrvmTBytes"), nullptr);
    // Scripter-level routines from the system library are rebound to the target's own instance as
    // well.
    EXPECT_EQ(target.InternalClass()->MethodByName(u"General")->Proc.Object,
              static_cast<void *>(target.FindLibraryByClass(TatSystemLibrary::StaticClass())));

    // The source is destroyed before the run. The result still holds: Size 7 doubled is 14, plus
    // Seven is 21; Answer 42 plus 21 gives "hello63".
    source.reset();
    EXPECT_EQ(run(target, u"var G;\r\nbegin\r\n  G := TGadget.Create;\r\n  G.Size := Twice(G.Size) + Seven;\r\n"
                          u"  Result := Hello + IntToStr(G.Answer + G.Size);\r\n  G.Free;\r\nend."),
              "UnicodeString:hello63");
}

TEST_F(HostObjects, ClassesSetterKeepsExistingMembersInPlace)
{
    GadgetMembers members;
    TatPascalScripter source;
    members.define(source, false);
    TatPascalScripter target;
    // The target registers the same names in the other order, so its indexes differ from the
    // source's.
    members.define(target, true);
    TatClass *cls = target.ClassByName(u"TGadget");
    // Index and count are taken before the copy; members with existing names must keep both after
    // it.
    const int sizeIndex = cls->PropertyByName(u"Size")->Index();
    const int count = cls->Methods().Count() + cls->Properties().Count();
    target.SetClasses(source.Classes());
    EXPECT_EQ(cls->PropertyByName(u"Size")->Index(), sizeIndex);
    EXPECT_EQ(cls->Methods().Count() + cls->Properties().Count(), count) << "replaced by name, not appended";
}

// ---- the machine and the scripter as objects --------------------------------------------

TEST_F(HostObjects, MachineAndScripterHaveMembers)
{
    // All cases share one scripter, so the ShortBooleanEval set by one case is still set at the
    // final check.
    TatPascalScripter s;
    const struct {
        const char16_t *statements;
        const char *expected;
    } cases[] = {
        {u"Result := Machine.Running;", "Boolean:True"},
        {u"Result := Machine.Halted;", "Boolean:False"},
        {u"try\r\n    Raise('boom');\r\n  except\r\n  end;\r\n  Result := Machine.LastExceptionMessage;",
         "UnicodeString:boom"},
        {u"Result := Scripter.ProductVersion;", "UnicodeString:7.10"},
        {u"Result := Scripter.Running;", "Boolean:True"},
        {u"Result := Scripter.Compiled;", "Boolean:True"},
        {u"Result := Machine.Scripter.ProductVersion;", "UnicodeString:7.10"},
        {u"Scripter.ShortBooleanEval := True;\r\n  Result := Scripter.ShortBooleanEval;", "Boolean:True"},
        // The running script cannot be changed under itself.
        {u"Scripter.Compiled := False;", "!Cannot change compiled property while script is running."},
        {u"Scripter.SourceCode := 'begin end.';", "!Cannot change script source code while script is running."},
        // The objects belong to the scripter.
        {u"Machine.Free;", "!Cannot free TatVirtualMachine: the object belongs to the scripter"},
        {u"Scripter.Free;", "!Cannot free TatCustomScripter: the object belongs to the scripter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toUtf8(c.statements));
        // Each statement is wrapped in a program of its own.
        EXPECT_EQ(run(s, u"begin\r\n  " + UString(c.statements) + u"\r\nend."), c.expected);
    }
    EXPECT_TRUE(s.ShortBooleanEval());
}

TEST_F(HostObjects, MachineObjectGoesWithItsMachine)
{
    TatPascalScripter s;
    // A second script in the same scripter runs on its own machine and returns that machine's
    // object.
    TatScript &other = s.Scripts().Add();
    other.SetSourceText(u"begin\r\n  Result := Machine;\r\nend.");
    const Variant held = other.VirtualMachine()->Execute();
    ASSERT_NE(objectIn<TatMachineObject>(held), nullptr);
    // Deleting the script removes its machine while the variant still refers to the machine
    // object.
    s.Scripts().Delete(s.Scripts().IndexOf(&other));

    // Asking for a machine's object drops those of machines that are gone.
    EXPECT_EQ(run(s, u"begin\r\n  Result := Machine.Running;\r\nend."), "Boolean:True");
    // The held variant no longer resolves once another machine object has been asked for.
    EXPECT_EQ(objectIn<TatMachineObject>(held), nullptr);
}

// ---- compiled code between two scripters --------------------------------------------------

TEST_F(HostObjects, CompiledCodeRunsInAScripterRegisteredInAnotherOrder)
{
    // Size 7 doubled is 14, Answer 42 plus 14 is 56, Hello upper-cased is HELLO and Copy('xyz', 2,
    // 1) is 'y', which gives "HELLO56y".
    const UString program = u"var G;\r\nbegin\r\n  G := TGadget.Create;\r\n  G.Size := Twice(G.Size);\r\n"
                            u"  Result := UpperCase(Hello) + IntToStr(G.Answer + G.Size) + Copy('xyz', 2, 1);\r\n"
                            u"  if not Machine.Running then Result := 'not running';\r\n  G.Free;\r\nend.";
    GadgetMembers members;
    TatPascalScripter first;
    members.define(first, false);
    first.SetSourceText(program);
    EXPECT_EQ(test::describe(first.Execute()), "UnicodeString:HELLO56y");
    TBytes code;
    first.SaveCodeToStream(code);

    TatPascalScripter second;
    // TWidget first, then a library, then the members in the other order. The class, the scripter
    // routine and the method all get different indexes, as the assertions below require.
    second.DefineClass(TWidget::StaticClass()); // shifts every class registered after it
    second.LoadLibrary(u"qrvmTBytes", true, false);
    members.define(second, true);
    ASSERT_NE(second.ClassByName(u"TGadget")->Index(), first.ClassByName(u"TGadget")->Index());
    ASSERT_NE(second.InternalClass()->MethodByName(u"Twice")->Index(),
              first.InternalClass()->MethodByName(u"Twice")->Index());
    ASSERT_NE(second.ClassByName(u"TGadget")->MethodByName(u"Answer")->Index(),
              first.ClassByName(u"TGadget")->MethodByName(u"Answer")->Index());

    // Loaded code compiled in the first scripter must reach the same members despite the different
    // indexes, giving the same result.
    second.LoadCodeFromStream(code);
    EXPECT_EQ(test::describe(second.Execute()), "UnicodeString:HELLO56y");
}

// ---- units and declarations -------------------------------------------------------------

TEST_F(HostObjects, UsedUnitsThatAreScriptsAreMarked)
{
    TatPascalScripter s;
    TatScript &lib = s.Scripts().Add();
    lib.SetSourceText(u"function Twice(x);\r\nbegin\r\n  Result := x * 2;\r\nend;\r\nbegin end.");
    // The script registers itself as the unit MathUnit. The uses clause lists it first and
    // qrvmTBytes second, hence the expected flags.
    lib.SelfRegisterAsLibrary(u"MathUnit");
    s.SetSourceText(u"uses MathUnit, qrvmTBytes;\r\nbegin\r\n  Result := Twice(21);\r\nend.");
    s.Compile();
    auto check = [&] {
        const TatUsedUnits &units = s.CurrentScript()->UsedUnitList();
        // ASSERT inside the lambda leaves only the lambda on failure; the test then continues.
        ASSERT_EQ(units.Count(), 2);
        EXPECT_TRUE(units[0].IsScript);
        EXPECT_FALSE(units[1].IsScript);
    };
    check();
    // Compiled code keeps the flag.
    TBytes code;
    s.SaveCodeToStream(code);
    // The source is replaced before loading, so the units and the code checked afterwards come
    // only from the stream; Twice(21) gives 42.
    s.SetSourceText(u"begin end.");
    s.LoadCodeFromStream(code);
    check();
    EXPECT_EQ(s.Execute().toInteger(), 42);
}

TEST_F(HostObjects, DeclarationTextsOfRegistryMembers)
{
    TatPascalScripter s;
    TatClass *general = s.SystemLibrary();
    ASSERT_NE(general, nullptr);
    // Headers are built from the system library's own registrations.
    EXPECT_EQ(toUtf8(BuildMethodHeader(*general->MethodByName(u"Delete"))),
              "function Delete(var S: string; Index: integer; Count: integer)");
    EXPECT_EQ(toUtf8(BuildMethodHeader(*general->MethodByName(u"Beep"))), "procedure Beep");

    // Defaults from the hints, by-reference arguments from SetVarArgs, unnamed arguments.
    TatMethod *fill = s.DefineMethod(u"Fill", 3, tkNone, nullptr, TMachineProc{}, false, 1,
                                     u"ABytes: TBytes; Size: Integer = 16");
    // Three arguments, but the hint names only two, so the third is unnamed and shown as Param2.
    // Index 0 becomes a var argument, and the default 16 comes from the hint.
    fill->SetVarArgs({0});
    EXPECT_EQ(toUtf8(BuildMethodHeader(*fill)), "procedure Fill(var ABytes: TBytes; Size: Integer = 16; Param2)");

    Handler get{[](TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(0))); }};
    // An indexed property with two index arguments and no names; they are shown as Index0;Index1.
    TatProperty *cells = s.DefineProp(u"Cells", tkInteger, get.proc(), TMachineProc{}, nullptr, false, 2);
    EXPECT_EQ(toUtf8(BuildPropertyDeclaration(*cells)), "property Cells[Index0;Index1]");
}

} // namespace
} // namespace tarn
