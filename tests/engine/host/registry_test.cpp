// The class registry: registration, inheritance, member definition, lookups and the
// definition errors.
#include "host_test_util.h"

#include <array>

namespace tarn {
namespace {

using test::memberNames;
using test::messageOf;
using test::TAnimal;
using test::TDog;
using test::TestRegistry;
using test::TPuppy;

// Two functions at different addresses, so the checks can tell which handler a member carries.
// Both procs have a null object pointer.
void nop(void *, TatVirtualMachine &) {}
const TMachineProc kProc{&nop, nullptr};
void other(void *, TatVirtualMachine &) {}
const TMachineProc kOtherProc{&other, nullptr};

TEST(ClassRegistry, RegisteringAClassRegistersItsAncestorsAndLinksThem)
{
    TestRegistry r;
    // Registering TPuppy also registers TDog and TAnimal and links each class to its parent.
    TatClass *puppy = r.DefineClass(TPuppy::StaticClass());
    ASSERT_NE(puppy, nullptr);
    // Class names are looked up without case.
    TatClass *dog = r.ClassByName(u"tdog");
    TatClass *animal = r.ClassByName(u"TANIMAL");
    ASSERT_NE(dog, nullptr);
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(puppy->Ancestor(), dog);
    EXPECT_EQ(dog->Ancestor(), animal);
    EXPECT_EQ(animal->Ancestor(), r.ClassByName(u"TObject"));
    EXPECT_EQ(puppy->AncestorName(), u"TDog");
    ASSERT_EQ(dog->Descendants().size(), 1u);
    EXPECT_EQ(dog->Descendants()[0], puppy);
    EXPECT_EQ(puppy->ClassRef(), TPuppy::StaticClass());
    // Registering again gives the same entry and no second link.
    EXPECT_EQ(r.DefineClass(TPuppy::StaticClass()), puppy);
    EXPECT_EQ(dog->Descendants().size(), 1u);
    // A class's Index is its position in the class list.
    EXPECT_EQ(r.Classes().IndexOf(u"TPUPPY"), puppy->Index());
    EXPECT_EQ(r.Classes().IndexOf(u"TCat"), -1);
    // CastFromString looks only upward: it finds an ancestor by name, ignoring case, and returns
    // nullptr for a descendant such as TDog from TAnimal.
    EXPECT_EQ(puppy->CastFromString(u"tanimal"), animal);
    EXPECT_EQ(animal->CastFromString(u"TDog"), nullptr);
}

TEST(ClassRegistry, LaterDefinitionsOnAnAncestorReachDescendantsThatLackTheMember)
{
    TestRegistry r;
    TatClass *puppy = r.DefineClass(TPuppy::StaticClass());
    TatClass *dog = r.ClassByName(u"TDog");
    TatClass *animal = r.ClassByName(u"TAnimal");

    // Defined on TDog before the ancestor defines a Bark with another shape, so the later ancestor
    // definition meets a descendant that already has the member.
    dog->DefineMethod(u"Bark", 0, tkNone, nullptr, kOtherProc); // the descendant's own
    animal->DefineMethod(u"Bark", 1, tkInteger, nullptr, kProc);
    animal->DefineMethod(u"Eat", 2, tkNone, nullptr, kProc);
    animal->DefineIntegerProp(u"Legs", kProc, kProc);

    EXPECT_EQ(dog->MethodByName(u"bark")->Proc, kOtherProc) << "a descendant keeps its own member";
    EXPECT_EQ(dog->MethodByName(u"bark")->ArgCount(), 0);
    // TPuppy was linked before Bark existed and got TDog's Bark from the definition at 477. That
    // own copy keeps TAnimal's later Bark away.
    EXPECT_EQ(puppy->MethodByName(u"Bark")->Proc, kOtherProc) << "copied from its parent at linking";
    // Eat and Legs exist only on TAnimal, so both descendants receive them, with the argument
    // count and data type intact.
    for (TatClass *c : {dog, puppy}) {
        SCOPED_TRACE(toUtf8(c->Name()));
        ASSERT_NE(c->MethodByName(u"EAT"), nullptr);
        EXPECT_EQ(c->MethodByName(u"Eat")->ArgCount(), 2);
        ASSERT_NE(c->PropertyByName(u"legs"), nullptr);
        EXPECT_EQ(c->PropertyByName(u"Legs")->DataType, tkInteger);
    }
}

TEST(ClassRegistry, MembersDefinedBeforeLinkingAreCopiedWithTheirData)
{
    TestRegistry r;
    TatClass *animal = r.DefineClass(TAnimal::StaticClass());
    // Walk has 3 arguments, 1 of them with a default. The hints string gives names, types and
    // default texts for the arguments.
    animal->DefineMethod(u"Walk", 3, tkVariant, nullptr, kProc, false, 1, u"A: Integer; B; C = 5");
    // Marks argument index 1 as passed by reference. This sets bit 1, so ByRefArgMask becomes 2.
    animal->Methods().Find(u"Walk")->SetVarArgs({1});
    TatProperty *kind = animal->AddConstant(u"Kind", Variant(u"animal"));
    // A variant property with getter and setter, taking one index; it is then made the class's
    // default property.
    TatProperty *items = animal->SetProp(u"Items", tkVariant, kProc, kProc, nullptr, false, 1);
    animal->SetDefaultProperty(items);

    // TDog is registered after the members exist, so linking copies them with their argument data,
    // reference mask, default count and default property.
    TatClass *dog = r.DefineClass(TDog::StaticClass());
    const TatMethod *walk = dog->MethodByName(u"Walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->ArgCount(), 3);
    EXPECT_EQ(walk->DefArgCount, 1);
    EXPECT_EQ(walk->ByRefArgMask, 2);
    EXPECT_TRUE(walk->IsByRefArg(1));
    EXPECT_EQ(walk->ArgDefs()[2].DefaultValueText, u"5");
    EXPECT_EQ(walk->ArgDefs()[0].DataTypeName, u"Integer");

    // The constant's generated getter follows the copy: it reads the copy's own value.
    const TatProperty *dogKind = dog->PropertyByName(u"Kind");
    ASSERT_NE(dogKind, nullptr);
    EXPECT_NE(dogKind, kind);
    EXPECT_EQ(dogKind->Getter.Object, dogKind);
    EXPECT_EQ(kind->Getter.Object, kind);
    EXPECT_EQ(dogKind->Value.toUString(), u"animal");
    // A new value for the ancestor's constant reaches the descendant's property too.
    animal->AddConstant(u"Kind", Variant(u"beast"));
    EXPECT_EQ(dog->PropertyByName(u"Kind")->Value.toUString(), u"beast");

    ASSERT_NE(dog->DefaultProperty(), nullptr);
    EXPECT_EQ(dog->DefaultProperty(), dog->PropertyByName(u"Items"));
    EXPECT_EQ(dog->DefaultProperty()->IndexCount, 1);
}

TEST(ClassRegistry, ASecondNameMakesASecondEntryWithTheFirstAsAncestor)
{
    TestRegistry r;
    TatClass *dog = r.DefineClass(TDog::StaticClass());
    dog->DefineMethod(u"Bark", 0, tkNone, nullptr, kProc);
    // A second name for a class already registered creates a new entry. It has the same class
    // reference, takes the first entry as its ancestor and inherits its members, such as Bark.
    TatClass *hound = r.DefineClass(TDog::StaticClass(), u"THound");
    ASSERT_NE(hound, dog);
    EXPECT_EQ(hound->Name(), u"THound");
    EXPECT_EQ(hound->ClassRef(), TDog::StaticClass());
    EXPECT_EQ(hound->Ancestor(), dog);
    EXPECT_EQ(memberNames(hound->Methods()), memberNames(dog->Methods()));
    // Lookup by the original name still returns the first entry.
    EXPECT_EQ(r.ClassByName(u"TDog"), dog);
}

TEST(ClassRegistry, SetReplacesAndAddAppendsWithTheLatestNameWinning)
{
    TestRegistry r;
    TatClass *c = r.DefineClass(TAnimal::StaticClass());
    // AddProp appends even when the name differs only in case, so two Size properties exist and
    // lookup returns the later one.
    TatProperty *p1 = c->AddProp(u"Size", tkInteger, kProc, {});
    TatProperty *p2 = c->AddProp(u"SIZE", tkFloat, kProc, {});
    EXPECT_EQ(c->Properties().Count(), 2);
    EXPECT_EQ(c->PropertyByName(u"size"), p2);
    // Removal by name takes the entry that lookup finds, the later p2, and uncovers p1.
    c->RemoveProperty(u"Size");
    EXPECT_EQ(c->PropertyByName(u"size"), p1) << "removing the later one uncovers the earlier";

    c->SetProp(u"Color", tkString, kProc, {});
    // SetProp replaces a property of the same name ignoring case. The new version has a setter and
    // is therefore writeable.
    c->SetProp(u"color", tkString, kOtherProc, kProc);
    int colors = 0;
    for (const auto &p : c->Properties())
        colors += SameText(p->Name(), u"Color");
    EXPECT_EQ(colors, 1);
    EXPECT_TRUE(c->PropertyByName(u"COLOR")->Writeable());
    // The "Add…Prop" shorthands replace despite their name.
    c->AddIntegerProp(u"Color", kProc, {});
    EXPECT_EQ(c->PropertyByName(u"Color")->DataType, tkInteger);
    EXPECT_FALSE(c->PropertyByName(u"Color")->Writeable());

    // Class members are found by the class lookups only.
    c->DefineMethod(u"Make", 0, tkClass, nullptr, kProc, true);
    c->AddMethod(u"Make", 1, tkNone, nullptr, kProc, false);
    EXPECT_EQ(c->MethodByName(u"make")->ArgCount(), 1);
    ASSERT_NE(c->ClassMethodByName(u"make"), nullptr);
    EXPECT_TRUE(c->ClassMethodByName(u"make")->IsClassMethod());
    EXPECT_EQ(c->ClassPropertyByName(u"Color"), nullptr);

    // A variant property with nothing behind it is not defined at all.
    EXPECT_EQ(c->DefineProp(u"Nothing", tkVariant, {}, {}), nullptr);
    EXPECT_EQ(c->PropertyByName(u"Nothing"), nullptr);
}

TEST(ClassRegistry, ParameterHints)
{
    // Each case gives a hints string, an argument count and the expected name, type text and
    // default text per argument. Together they cover trimmed whitespace, defaults after "=", a
    // missing type, extra hints that are ignored, and too few hints, which leave empty entries.
    struct Case {
        const char16_t *hints;
        int args;
        std::vector<std::array<const char16_t *, 3>> defs; // name, type text, default text
    } cases[] = {
        {u"ABytes: TBytes; Size: Integer", 2, {{u"ABytes", u"TBytes", u""}, {u"Size", u"Integer", u""}}},
        {u"  S: string = 'a';N:Integer= 3 ", 2, {{u"S", u"string", u"'a'"}, {u"N", u"Integer", u"3"}}},
        {u"Value", 1, {{u"Value", u"", u""}}},
        {u"A: Integer; B: Integer; C: Integer", 2, {{u"A", u"Integer", u""}, {u"B", u"Integer", u""}}},
        {u"A: Integer", 2, {{u"A", u"Integer", u""}, {u"", u"", u""}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(toUtf8(k.hints));
        // A standalone class with no registry is enough for parsing parameter hints.
        TatClass c(nullptr, u"T");
        TatMethod *m = c.DefineMethod(u"M", k.args, tkNone, nullptr, kProc, false, 0, k.hints);
        // ArgDefs always has as many entries as the declared argument count, whatever the hints
        // string holds.
        ASSERT_EQ(m->ArgDefs().Count(), k.args);
        for (int i = 0; i < k.args; ++i) {
            EXPECT_EQ(m->ArgDefs()[i].Name, k.defs[size_t(i)][0]);
            EXPECT_EQ(m->ArgDefs()[i].DataTypeName, k.defs[size_t(i)][1]);
            EXPECT_EQ(m->ArgDefs()[i].DefaultValueText, k.defs[size_t(i)][2]);
        }
    }
}

TEST(ClassRegistry, ByReferenceArgumentsReachDescendantMethodsOfTheSameArgumentCount)
{
    TestRegistry r;
    TatClass *dog = r.DefineClass(TDog::StaticClass());
    TatClass *animal = r.ClassByName(u"TAnimal");
    TatClass *puppy = r.DefineClass(TPuppy::StaticClass());
    animal->DefineMethod(u"Swap", 2, tkNone, nullptr, kProc);
    // Three arguments against the ancestor's two, so the by-reference marks set on TAnimal's Swap
    // are not applied to it.
    puppy->DefineMethod(u"Swap", 3, tkNone, nullptr, kOtherProc); // different shape: left alone
    // Marks indices 0 and 1 (mask 1 + 2 = 3). Index 7 lies past the two arguments and sets
    // nothing.
    animal->MethodByName(u"Swap")->SetVarArgs({0, 1, 7});
    EXPECT_EQ(animal->MethodByName(u"Swap")->ByRefArgMask, 3) << "an index beyond the arguments marks nothing";
    // TDog was linked before Swap was defined and holds a copy with the same argument count, so
    // the marks reach it.
    EXPECT_EQ(dog->MethodByName(u"Swap")->ByRefArgMask, 3);
    EXPECT_TRUE(dog->MethodByName(u"Swap")->IsByRefArg(1));
    EXPECT_FALSE(dog->MethodByName(u"Swap")->IsByRefArg(2));
    EXPECT_EQ(puppy->MethodByName(u"Swap")->ByRefArgMask, 0);
}

TEST(ClassRegistry, Enumerations)
{
    TestRegistry r;
    // Each name becomes an integer constant on the internal class with its position as its value,
    // so ckRed is 0 and ckBlue is 2. The names "True" and "false" do not replace the existing
    // Boolean constants.
    TatTypeInfo colors{tkEnumeration, u"TColorKind", {u"ckRed", u"True", u"ckBlue", u"false"}, 0, false};
    r.AddEnumeration(&colors);
    TatClass *internal = r.InternalClass();
    ASSERT_NE(internal->PropertyByName(u"ckBlue"), nullptr);
    EXPECT_EQ(internal->PropertyByName(u"ckRed")->Value.toInteger(), 0);
    EXPECT_EQ(internal->PropertyByName(u"ckBlue")->Value.toInteger(), 2);
    // True and False stay the scripter's Boolean constants.
    EXPECT_TRUE(internal->PropertyByName(u"True")->Value.isBoolean());
    EXPECT_TRUE(internal->PropertyByName(u"False")->Value.isBoolean());

    const int before = internal->Properties().Count();
    // With its final field true, this enumeration adds no constants at all: the property count
    // stays unchanged.
    TatTypeInfo boolType{tkEnumeration, u"ByteBool", {u"False", u"True"}, 0, true};
    r.AddEnumeration(&boolType);
    EXPECT_EQ(internal->Properties().Count(), before);

    // A kind other than tkEnumeration raises the same error as a null pointer.
    TatTypeInfo notEnum{tkInteger, u"Integer", {}, 0, false};
    const std::string invalid = "INTERNAL ERROR\r\nInvalid type information on call to AddEnumeration";
    EXPECT_EQ(messageOf<EatInternalError>([&] { r.AddEnumeration(&notEnum); }), invalid);
    EXPECT_EQ(messageOf<EatInternalError>([&] { r.AddEnumeration(nullptr); }), invalid);
}

TEST(ClassRegistry, DefinitionErrors)
{
    TestRegistry r;
    // AddFunction always raises, pointing to SetProc.
    EXPECT_EQ(messageOf<EatDefinitionError>([&] { r.AddFunction(u"Old", nullptr); }),
              "Definition ERROR\r\nUse SetProc instead");
    // A null object cannot become a default instance.
    EXPECT_EQ(messageOf<EatDefinitionError>([&] { r.UsesObject(nullptr, u"X"); }),
              "Definition ERROR\r\nInvalid atPascal default instance");
    EXPECT_EQ(messageOf<EatDefinitionError>([&] {
                  // A Variant-kind host variable needs a non-null pointer.
                  r.InternalClass()->AddVariable(u"V", TatHostVariable{TatHostVarKind::Variant, nullptr});
              }),
              "Definition ERROR\r\nVariable is unassigned or not a variant");
    TatObject *internal = r.InternalInstance();
    // SetAtClass raises for a class the registry does not know. After DefineClass registers
    // TPuppy, the same call succeeds and atClass returns the registry's entry.
    EXPECT_EQ(messageOf<EatDefinitionError>([&] { internal->SetAtClass(TPuppy::StaticClass()); }),
              "Definition ERROR\r\nUndefined default instance class 'TPuppy'");
    r.DefineClass(TPuppy::StaticClass());
    internal->SetAtClass(TPuppy::StaticClass());
    EXPECT_EQ(internal->atClass(), r.ClassByName(u"TPuppy"));
}

TEST(ClassRegistry, DefaultInstances)
{
    TestRegistry r;
    TDog rex, fido;
    ASSERT_EQ(r.DefaultInstances().Count(), 1) << "the internal instance, no libraries registered";
    EXPECT_EQ(r.InternalInstance()->Name(), u"TatInternalObject");

    // UsesObject registers the object's class and marks that class, but not its ancestors, as a
    // default-instance class.
    TatClass *cls = r.UsesObject(&rex, u"Rex");
    EXPECT_EQ(cls, r.ClassByName(u"TDog"));
    EXPECT_TRUE(cls->IsDefaultInstance());
    EXPECT_FALSE(r.ClassByName(u"TAnimal")->IsDefaultInstance());
    // A second object under a taken name is ignored.
    r.UsesObject(&fido, u"REX");
    ASSERT_EQ(r.DefaultInstances().Count(), 2);
    EXPECT_EQ(r.DefaultInstances().GetItem(1)->Instance(), &rex);
    // No name: the class name; a class name registers the class under it.
    r.UsesObject(&fido, {}, u"THound");
    EXPECT_EQ(r.DefaultInstances().GetItem(2)->Name(), u"TDog");
    EXPECT_EQ(r.DefaultInstances().GetItem(2)->atClass()->Name(), u"THound");
    EXPECT_EQ(r.DefaultInstance(2), &fido);
    EXPECT_EQ(r.DefaultInstances().FindInstanceByClassName(u"thound"), r.DefaultInstances().GetItem(2));

    // From the last instance to the first: a later instance's member hides an earlier one.
    r.AddConstant(u"Bark", Variant(std::int32_t(1)));
    r.ClassByName(u"TDog")->DefineMethod(u"Bark", 0, tkNone, nullptr, kProc);
    TatMethod *m = nullptr;
    // The search runs from the last instance backward. TDog's Bark reaches THound, whose ancestor
    // is TDog, so index 2 is found before the constant at index 0.
    EXPECT_EQ(r.DefaultInstances().FindInstanceByMethodName(u"BARK", m), 2);
    EXPECT_EQ(m, r.ClassByName(u"THound")->MethodByName(u"Bark"));
    TatProperty *p = nullptr;
    // The property search skips methods and finds the constant on the internal instance.
    EXPECT_EQ(r.DefaultInstances().FindInstanceByPropertyName(u"bark", p), 0);
    EXPECT_EQ(r.DefaultInstances().FindInstanceByPropertyName(u"Meow", p), -1);
    // A failed search returns -1 and sets the output pointer to nullptr.
    EXPECT_EQ(p, nullptr);
}

TEST(ClassRegistry, TheInternalClassAndLibraryClassesDoNotInherit)
{
    TestRegistry r;
    TatClass *object = r.ClassByName(u"TObject");
    ASSERT_NE(object, nullptr);
    // Defined on TObject before TAnimal is registered: the later registration copies it, but the
    // internal class never inherits it.
    object->DefineMethod(u"Free", 0, tkNone, nullptr, kProc);
    TatClass *animal = r.DefineClass(TAnimal::StaticClass());
    EXPECT_NE(animal->MethodByName(u"Free"), nullptr);
    EXPECT_EQ(r.InternalClass()->MethodByName(u"Free"), nullptr);
    // Defined after TAnimal is linked: propagation reaches TAnimal as a descendant but still skips
    // the internal class.
    object->DefineMethod(u"ClassName", 0, tkString, nullptr, kProc);
    EXPECT_NE(animal->MethodByName(u"ClassName"), nullptr);
    EXPECT_EQ(r.InternalClass()->MethodByName(u"ClassName"), nullptr);
}

TEST(ClassRegistry, ClassesOfObjectTypedMembers)
{
    TestRegistry r;
    TatClass *animal = r.DefineClass(TAnimal::StaticClass());
    // A method whose result is an object of class TPuppy, which is not yet registered.
    TatMethod *child = animal->DefineMethod(u"Child", 0, tkClass, TPuppy::StaticClass(), kProc);
    TatClass *current = nullptr;
    // The first call registers the result class, sets current to it and returns true. The second
    // call, at 726, finds it registered and returns false.
    EXPECT_TRUE(child->UpdateObjectInfo(current)) << "first use registers the result class";
    EXPECT_EQ(current, r.ClassByName(u"TPuppy"));
    // Records the member through which the class was registered implicitly: its name, owning class
    // and that it is a method.
    current->SetImplicitElement(child);
    ASSERT_TRUE(current->IsImplicit());
    EXPECT_EQ(current->ImplicitClassRef()->ElementName, u"Child");
    EXPECT_EQ(current->ImplicitClassRef()->ElementClassName, u"TAnimal");
    EXPECT_TRUE(current->ImplicitClassRef()->IsMethod);
    EXPECT_FALSE(child->UpdateObjectInfo(current));
    EXPECT_EQ(current, r.ClassByName(u"TPuppy"));

    TatProperty *any = animal->DefineVariantProp(u"Any", kProc, {});
    // A variant property reports VariantClass as its class and registers nothing.
    EXPECT_FALSE(any->UpdateObjectInfo(current));
    EXPECT_EQ(current, TatScripterRegistry::VariantClass());
    TatProperty *count = animal->DefineIntegerProp(u"Count", kProc, {});
    // A property that holds no object sets current to nullptr.
    EXPECT_FALSE(count->UpdateObjectInfo(current));
    EXPECT_EQ(current, nullptr);

    // With deferred resolution, a class-typed result is treated as a variant and TDog is not
    // registered.
    r.DeferObjectResolution = true;
    TatMethod *other = animal->DefineMethod(u"Other", 0, tkClass, TDog::StaticClass(), kProc);
    EXPECT_FALSE(other->UpdateObjectInfo(current));
    EXPECT_EQ(current, TatScripterRegistry::VariantClass());
}

TEST(ClassRegistry, ObjectsAndTheirRegisteredClasses)
{
    TestRegistry r;
    TatClass *animal = r.DefineClass(TAnimal::StaticClass());
    // An entry registered by name only, with no host class behind it, so no host object can
    // inherit from it.
    TatClass *byName = r.Classes().AddByName(u"TScriptPet"); // known by name only
    TDog rex;
    // AddressOf gives the untyped object address that the registry's object queries take.
    void *address = const_cast<void *>(TObject::AddressOf(&rex));
    // The registry-level query finds no class for TDog, while the class list's query walks up to
    // the nearest registered ancestor, TAnimal.
    EXPECT_EQ(r.ClassOfObject(address), nullptr) << "TDog itself is not registered";
    EXPECT_EQ(r.Classes().ClassOfObject(&rex), animal) << "the nearest registered ancestor";
    EXPECT_TRUE(r.ObjectInheritsFrom(address, animal));
    EXPECT_TRUE(r.ObjectInheritsFrom(address, r.ClassByName(u"TObject")));
    EXPECT_FALSE(r.ObjectInheritsFrom(address, byName));
    TDog *dangling = new TDog;
    void *gone = const_cast<void *>(TObject::AddressOf(dangling));
    delete dangling;
    // Inheritance checks reject an address whose object has been freed.
    EXPECT_FALSE(r.ObjectInheritsFrom(gone, animal)) << "a dead address is no object";
    TatDefaultProperty dp;
    EXPECT_FALSE(r.DefaultPropertyOf(address, dp));
    // Sets a default property with separate getter and setter and two indices, so
    // DefaultPropertyOf can be checked field by field.
    animal->SetDefaultProperty(animal->SetProp(u"Items", tkVariant, kProc, kOtherProc, nullptr, false, 2));
    ASSERT_TRUE(r.DefaultPropertyOf(address, dp));
    EXPECT_EQ(dp.Getter, kProc);
    EXPECT_EQ(dp.Setter, kOtherProc);
    EXPECT_EQ(dp.IndexCount, 2);

    int args = -1, defs = -1;
    TatMethod *m = animal->DefineMethod(u"Walk", 3, tkNone, nullptr, kProc, false, 1);
    // Looks up the method by its index within the class and reports its argument count and default
    // count. An index with no method returns false.
    ASSERT_TRUE(r.MethodArgInfo(animal, m->Index(), args, defs));
    EXPECT_EQ(args, 3);
    EXPECT_EQ(defs, 1);
    EXPECT_FALSE(r.MethodArgInfo(animal, 99, args, defs));

    // Implicit registrations are listed for compiled code.
    TatMethod *child = animal->DefineMethod(u"Child", 0, tkClass, TPuppy::StaticClass(), kProc);
    TatClass *current = nullptr;
    ASSERT_TRUE(child->UpdateObjectInfo(current));
    current->SetImplicitElement(child);
    std::vector<TatImplicitClassRecord> records;
    // Lists each implicit registration with the class name and index, the member name, whether the
    // member is a method, and the member's class.
    r.GetImplicitClassRecords(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ClassName, u"TPuppy");
    EXPECT_EQ(records[0].ClassIndex, current->Index());
    EXPECT_EQ(records[0].ElementName, u"Child");
    EXPECT_TRUE(records[0].ElementIsMethod);
    EXPECT_EQ(records[0].ElementClassName, u"TAnimal");
}

TEST(ClassRegistry, ResultTypeNames)
{
    struct Case {
        TatTypeKind kind;
        const char16_t *className;
        const char16_t *expected;
    } cases[] = {
        {tkInteger, u"", u"Integer"}, {tkInt64, u"", u"Integer"}, {tkFloat, u"", u"Double"},
        {tkString, u"", u"string"},   {tkUString, u"", u"string"}, {tkWString, u"", u"string"},
        {tkVariant, u"", u""},        {tkClass, u"TBytes", u"TBytes"},
    };
    TatClass c(nullptr, u"T");
    for (const auto &k : cases) {
        TatMethod *m = c.DefineMethod(u"M", 0, k.kind, nullptr, kProc);
        m->ResultClassName = k.className;
        EXPECT_EQ(m->ResultTypeName(), k.expected) << int(k.kind);
    }
}

TEST(ClassRegistry, ComponentsAreAddedByName)
{
    TestRegistry r;
    // Components created with the form as owner join its component list, which FindComponent
    // searches without case.
    TComponent form;
    auto *button = new TComponent(&form);
    button->SetName(u"Button1");
    auto *edit = new TComponent(&form);
    edit->SetName(u"Edit1");
    EXPECT_EQ(form.FindComponent(u"EDIT1"), edit);
    // Each owned component becomes a read-only, class-typed property of the internal class, named
    // after the component and holding the component's address as its value.
    r.AddComponents(&form);
    for (TComponent *c : {button, edit}) {
        const TatProperty *p = r.InternalClass()->PropertyByName(c->Name());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->DataType, tkClass);
        EXPECT_EQ(p->PropertyClass, TComponent::StaticClass());
        EXPECT_EQ(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(p->Value)), c);
        EXPECT_FALSE(p->Writeable());
    }
    // The owner frees what it owns.
    delete button;
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(TObject::FromAddress(edit), edit);
    {
        TComponent owner;
        // The owner's destructor at the end of this block frees the component, so afterwards
        // FromAddress yields nullptr for its address.
        edit = new TComponent(&owner);
    }
    EXPECT_EQ(TObject::FromAddress(edit), nullptr) << "freed with its owner";
}

} // namespace
} // namespace tarn
