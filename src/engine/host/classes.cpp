/*
 * Keeps the registry of host classes that scripts may use, and the default instances whose members
 * scripts reach without naming the object. DefineClass registers a host class under a name after
 * registering its parent chain. LinkAncestor then copies the ancestor's methods and non-published
 * properties into the entry once, and ImportPublished appends published properties. Later
 * definitions go through defineMethod or defineProp, which use CarryDown to pass a new name on to
 * descendants that lack it. Generated properties (objects, constants, host variables) get
 * accessors bound to their own property record. TatObjects maps names to instances and to their
 * registry entries.
 */
#include "engine/host/classes.h"

#include "engine/host/host_call.h"
#include "engine/host/libraries.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"

#include <algorithm>

namespace tarn {

namespace {

// ConstantValue compares a property's Getter with this result to tell a stored-value property from
// one with other accessors.
TMachineProc valueGetterOf(TatProperty *p) { return MakeMachineProc<TatProperty, &TatProperty::ValueGetter>(p); }
// Bound to the given record, so each property reads its own Variable.
TMachineProc variableGetterOf(TatProperty *p)
{
    return MakeMachineProc<TatProperty, &TatProperty::VariableGetter>(p);
}
// Bound like the getter; BindGenerated installs it only for writable variables.
TMachineProc variableSetterOf(TatProperty *p)
{
    return MakeMachineProc<TatProperty, &TatProperty::VariableSetter>(p);
}

} // namespace

// ---- TatClass -----------------------------------------------------------------------------------

TatClass::TatClass(TatClasses *owner, const UString &name)
    : FClasses(owner), FName(name), FProperties(this), FMethods(this)
{
}

TatScripterRegistry *TatClass::Scripter() const
{
    // Null when the entry has no owning registry, for example a registry built without a scripter.
    return FClasses ? FClasses->Scripter() : nullptr;
}

bool TatClass::IsInternalClass() const
{
    // True only for exactly TatInternalObject, not for classes derived from it.
    return FClassRef == TatInternalObject::StaticClass();
}

bool TatClass::IsLibraryClass() const
{
    // An entry with no host class yet (added by name only) is never a library class.
    return FClassRef && FClassRef->InheritsFrom(TatScripterLibrary::StaticClass());
}

bool TatClass::IsDefaultInstance() const
{
    TatScripterRegistry *s = Scripter();
    // A linear scan of the scripter's default instances for one whose entry is this one.
    return s && s->DefaultInstances().HasClass(this);
}

void TatClass::StampLibContext(bool force)
{
    TatScripterRegistry *s = Scripter();
    // Once set, the library context is replaced only when forced, so an entry keeps the library
    // that first touched it.
    if (s && (FLibContext.empty() || force))
        FLibContext = s->LibraryNameUnderRegistration();
}

TatClass *TatClass::CastFromString(UStringView className)
{
    // Walks the ancestor chain case-insensitively: for an entry TButton whose ancestor is
    // TControl, "tcontrol" yields the TControl entry.
    for (TatClass *c = this; c; c = c->FAncestor)
        if (SameText(c->FName, className))
            return c;
    return nullptr;
}

void TatClass::SetImplicitElement(const TatMethod *method)
{
    // Each call replaces the previous record. With a null member only the class fields are set,
    // and the element indexes stay -1.
    auto r = std::make_unique<TatImplicitClassRef>();
    r->ClassIndex = FIndex;
    r->ClassName = FName;
    if (method) {
        r->ElementIndex = method->Index();
        r->ElementName = method->Name();
        r->IsMethod = true;
        // The element's class can differ from this entry, for example when the member was copied
        // from an ancestor.
        if (TatClass *owner = method->atClass()) {
            r->ElementClassIndex = owner->Index();
            r->ElementClassName = owner->Name();
        }
    }
    FImplicitClassRef = std::move(r);
    NoteRegistryChange();
}

void TatClass::SetImplicitElement(const TatProperty *property)
{
    auto r = std::make_unique<TatImplicitClassRef>();
    r->ClassIndex = FIndex;
    r->ClassName = FName;
    if (property) {
        r->ElementIndex = property->Index();
        r->ElementName = property->Name();
        r->IsMethod = false;
        if (TatClass *owner = property->atClass()) {
            r->ElementClassIndex = owner->Index();
            r->ElementClassName = owner->Name();
        }
    }
    FImplicitClassRef = std::move(r);
    NoteRegistryChange();
}

// Inheritance is copied once at linking; later definitions reach descendants through here.
// The internal class and library classes neither pass members down nor receive them.
void TatClass::CarryDown(const UString &name, bool method, const std::function<void(TatClass &)> &define)
{
    // Entries with no host class also pass nothing down.
    if (!FClassRef || IsInternalClass() || IsLibraryClass())
        return;
    // Copy the list: defining on a descendant never changes this class's descendants, but a
    // define callback must not see a list that is being walked.
    const std::vector<TatClass *> descendants = FDescendants;
    // Only direct descendants are listed; grandchildren are reached because define calls
    // defineMethod or defineProp on the child, which runs CarryDown again.
    for (TatClass *d : descendants) {
        if (d->IsInternalClass() || d->IsLibraryClass())
            continue;
        // A descendant that already has the name keeps its own member. Its descendants are then
        // not visited on this path either, because define is not called for it.
        const bool has = method ? d->MethodByName(name) != nullptr : d->PropertyByName(name) != nullptr;
        if (!has)
            define(*d);
    }
}

TatMethod *TatClass::defineMethod(bool replace, const UString &name, const void *code, int argCount,
                                  TatTypeKind resultDataType, TMachineProc proc, TClass resultClass,
                                  bool isClassMethod, int defArgCount, const UString *hints)
{
    // Replacing finds the latest same-named member; adding always appends, and lookups then return
    // the newer one.
    TatMethod *m = replace ? MethodByName(name) : nullptr;
    if (!m)
        m = FMethods.Add();
    m->StampLibContext();
    m->SetName(name);
    m->Code = code;
    m->SetArgCount(argCount);
    m->DefArgCount = defArgCount;
    m->ResultDataType = resultDataType;
    m->Proc = proc;
    m->ResultClass = resultClass;
    m->SetIsClassMethod(isClassMethod);
    // Only SetProc passes hints; AddProc passes null, so hints of a reused record are left as they
    // were.
    if (hints)
        m->UpdateParameterHints(*hints);
    // Descendants get the same replace flag and the same hints pointer, which stays valid for this
    // whole call.
    CarryDown(name, true, [&](TatClass &d) {
        d.defineMethod(replace, name, code, argCount, resultDataType, proc, resultClass, isClassMethod, defArgCount,
                       hints);
    });
    return m;
}

TatMethod *TatClass::SetProc(const UString &name, const void *code, int argCount, TatTypeKind resultDataType,
                             TMachineProc proc, TClass resultClass, bool isClassMethod, int defArgCount,
                             const UString &parameterHints)
{
    return defineMethod(true, name, code, argCount, resultDataType, proc, resultClass, isClassMethod, defArgCount,
                        &parameterHints);
}

TatMethod *TatClass::AddProc(const UString &name, const void *code, int argCount, TatTypeKind resultDataType,
                             TMachineProc proc, TClass resultClass, bool isClassMethod, int defArgCount)
{
    return defineMethod(false, name, code, argCount, resultDataType, proc, resultClass, isClassMethod, defArgCount,
                        nullptr);
}

TatMethod *TatClass::DefineMethod(const UString &name, int argCount, TatTypeKind resultDataType, TClass resultClass,
                                  TMachineProc proc, bool isClassMethod, int defArgCount,
                                  const UString &parameterHints)
{
    // Defined this way, a method has no code address, only the machine proc.
    return SetProc(name, nullptr, argCount, resultDataType, proc, resultClass, isClassMethod, defArgCount,
                   parameterHints);
}

TatMethod *TatClass::DefineNewMethod(const UString &name, int argCount, TatTypeKind resultDataType,
                                     TClass resultClass, TMachineProc proc, bool isClassMethod, int defArgCount)
{
    return AddProc(name, nullptr, argCount, resultDataType, proc, resultClass, isClassMethod, defArgCount);
}

TatProperty *TatClass::defineProp(bool replace, const UString &name, TatTypeKind dataType, TMachineProc getter,
                                  TMachineProc setter, TClass propertyClass, bool isClassProp, int indexCount)
{
    // As in defineMethod, replace reuses the latest same-named property; otherwise a new record is
    // appended.
    TatProperty *p = replace ? PropertyByName(name) : nullptr;
    if (!p)
        p = FProperties.Add();
    p->StampLibContext();
    p->SetName(name);
    p->DataType = dataType;
    p->Getter = getter;
    p->Setter = setter;
    p->PropertyClass = propertyClass;
    p->SetIsClassProp(isClassProp);
    p->IndexCount = indexCount;
    CarryDown(name, false, [&](TatClass &d) {
        d.defineProp(replace, name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
    });
    return p;
}

TatProperty *TatClass::SetProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                               TClass propertyClass, bool isClassProp, int indexCount)
{
    return defineProp(true, name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty *TatClass::AddProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                               TClass propertyClass, bool isClassProp, int indexCount)
{
    return defineProp(false, name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty *TatClass::DefineProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                                  TClass propertyClass, bool isClassProp, int indexCount)
{
    // For example DefineVariantProp("X", {}, {}) returns null and changes nothing. AddConstant and
    // AddVariable call SetProp directly, so they are not caught here.
    if (dataType == tkVariant && !getter && !setter && !propertyClass)
        return nullptr;
    return SetProp(name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty *TatClass::DefineNewProp(const UString &name, TatTypeKind dataType, TMachineProc getter,
                                     TMachineProc setter, TClass propertyClass, bool isClassProp, int indexCount)
{
    if (dataType == tkVariant && !getter && !setter && !propertyClass)
        return nullptr;
    return AddProp(name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty *TatClass::DefineIntegerProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp)
{
    return DefineProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}

TatProperty *TatClass::DefineStringProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp)
{
    return DefineProp(name, tkLString, getter, setter, nullptr, isClassProp, 0);
}

TatProperty *TatClass::DefineBooleanProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp)
{
    // Recorded as tkInteger, so the record gives no sign that the property was Boolean.
    return DefineProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}

TatProperty *TatClass::DefineFloatProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp)
{
    return DefineProp(name, tkFloat, getter, setter, nullptr, isClassProp, 0);
}

TatProperty *TatClass::DefineVariantProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp)
{
    return DefineProp(name, tkVariant, getter, setter, nullptr, isClassProp, 0);
}

TatProperty *TatClass::DefineObjectProp(const UString &name, TMachineProc getter, TMachineProc setter,
                                        TClass propertyClass, bool isClassProp)
{
    return DefineProp(name, tkClass, getter, setter, propertyClass, isClassProp, 0);
}

const Variant *TatProperty::ConstantValue() const
{
    // The const_cast is needed only because the helper takes a non-const pointer; the result
    // points at the record's own Value.
    return Getter == valueGetterOf(const_cast<TatProperty *>(this)) ? &Value : nullptr;
}

// Generated accessors are bound to the property record that holds their data, so each
// descendant's same-named property gets its own binding and its own copy of the data.
void TatClass::BindGenerated(const UString &name, const Variant &value, TatHostVariable var, bool writable)
{
    // Only the latest same-named property of this entry is rebound. A variable address selects the
    // variable accessors; without one the property reads Value and has no setter.
    if (TatProperty *p = PropertyByName(name)) {
        p->Value = value;
        p->Variable = var;
        if (var.Address) {
            p->Getter = variableGetterOf(p);
            // A read-only variable still reads through the address but gets an empty setter.
            p->Setter = writable ? variableSetterOf(p) : TMachineProc{};
        } else {
            p->Getter = valueGetterOf(p);
            p->Setter = {};
        }
    }
    // Recursion continues only through descendants that have the name; those without it are
    // skipped, along with their own descendants.
    for (TatClass *d : FDescendants)
        if (d->PropertyByName(name))
            d->BindGenerated(name, value, var, writable);
}

TatProperty *TatClass::AddObject(const UString &name, TObject *object)
{
    // A null object gives a property with no class. SetProp carries the name down before
    // BindGenerated binds every copy.
    SetProp(name, tkClass, {}, {}, object ? object->ClassType() : nullptr, false, 0);
    BindGenerated(name, ObjectToVariant(object), {}, false);
    return PropertyByName(name);
}

TatProperty *TatClass::AddConstant(const UString &name, const Variant &value)
{
    SetProp(name, tkVariant, {}, {}, nullptr, false, 0);
    // The dereferenced value is stored in the record and returned by the value getter.
    BindGenerated(name, value.deref(), {}, false);
    return PropertyByName(name);
}

TatProperty *TatClass::AddVariable(const UString &name, TatHostVariable var)
{
    // Checked before anything is defined, so a rejected variable leaves no property behind.
    if (!var.Address || var.Kind == TatHostVarKind::None)
        throw EatDefinitionError(u"Variable is unassigned or not a variant");
    SetProp(name, tkVariant, {}, {}, nullptr, false, 0);
    // The stored Value stays empty because reads and writes go through the variable's address.
    BindGenerated(name, Variant(), var, true);
    return PropertyByName(name);
}

TatProperty *TatClass::AddVariable(const UString &name, Variant &var)
{
    // Each overload tags the address with its kind so the variable accessors know how to read and
    // write it.
    return AddVariable(name, TatHostVariable{TatHostVarKind::Variant, &var});
}
TatProperty *TatClass::AddVariable(const UString &name, long double &var)
{
    return AddVariable(name, TatHostVariable{TatHostVarKind::Extended, &var});
}
TatProperty *TatClass::AddVariable(const UString &name, double &var)
{
    return AddVariable(name, TatHostVariable{TatHostVarKind::Double, &var});
}
TatProperty *TatClass::AddVariable(const UString &name, UString &var)
{
    return AddVariable(name, TatHostVariable{TatHostVarKind::String, &var});
}
TatProperty *TatClass::AddVariable(const UString &name, std::int32_t &var)
{
    return AddVariable(name, TatHostVariable{TatHostVarKind::Integer, &var});
}
TatProperty *TatClass::AddVariable(const UString &name, bool &var)
{
    return AddVariable(name, TatHostVariable{TatHostVarKind::Boolean, &var});
}

void TatClass::AddEnumeration(const TatTypeInfo *typeInfo)
{
    // Null type information, or type information of another kind, is an internal error, not a
    // definition error.
    if (!typeInfo || typeInfo->Kind != tkEnumeration)
        throw EatInternalError(u"Invalid type information on call to AddEnumeration");
    if (typeInfo->BooleanType)
        return;
    for (size_t i = 0; i < typeInfo->EnumNames.size(); ++i) {
        const UString &n = typeInfo->EnumNames[i];
        // The names False and True are skipped even in a non-Boolean enumeration.
        if (SameText(n, u"False") || SameText(n, u"True"))
            continue;
        // A value is MinValue plus its position: with MinValue 3 and names A, B, C the constants
        // are A=3, B=4 and C=5. A skipped name still takes its position.
        AddConstant(n, Variant(std::int32_t(typeInfo->MinValue + int(i))));
    }
}

void TatClass::DeleteProperty(TatProperty *p)
{
    if (!p)
        return;
    // Cleared first so the default property never points at a freed record. Copies held by
    // descendants are not touched.
    if (FDefaultProperty == p)
        FDefaultProperty = nullptr;
    FProperties.Delete(p);
}

void TatClass::RemoveProperty(UStringView name)
{
    // An unknown name finds null, and DeleteProperty then does nothing; only the latest same-named
    // property is removed.
    DeleteProperty(PropertyByName(name));
}

// Published properties of the class and its ancestors, sorted by name, filtered by the
// scripter's kinds; static arrays are left out.
void TatClass::ImportPublished()
{
    std::vector<const TatPropInfo *> props;
    // Walks from this class towards the root, so the first record kept for a name is the most
    // derived one.
    for (TClass c = FClassRef; c; c = c->ClassParent())
        for (const TatPropInfo &info : c->Published()) {
            // A descendant that publishes a name again replaces its ancestor's.
            bool taken = false;
            for (const TatPropInfo *p : props)
                taken = taken || SameText(p->Name, info.Name);
            if (!taken)
                props.push_back(&info);
        }
    std::stable_sort(props.begin(), props.end(), [](const TatPropInfo *a, const TatPropInfo *b) {
        return UpperCaseAscii(a->Name) < UpperCaseAscii(b->Name);
    });
    TatScripterRegistry *s = Scripter();
    // Without a scripter the default filter applies.
    const std::uint32_t filter = s ? s->TypeInfoFilter : kDefaultTypeInfoFilter;
    for (const TatPropInfo *info : props) {
        // A kind passes when its bit is set; for example tkFloat needs filter & (1u << tkFloat).
        // tkArray is skipped even though the default filter sets its bit.
        if (info->Kind == tkArray || !(filter & (1u << info->Kind)))
            continue;
        // Appended, never replacing, so a same-named member already present is shadowed for
        // lookups, which return the latest definition.
        TatProperty *p = FProperties.Add();
        p->StampLibContext();
        p->SetName(info->Name);
        p->DataType = info->Kind;
        p->PropInfo = info;
        p->PropertyClass = info->Kind == tkClass ? info->PropertyClass : nullptr;
        // Event properties take both accessors from the event info and skip the published
        // accessors below.
        if (info->Kind == tkMethod) {
            // Host events are read and assigned through the scripter's translate accessors.
            p->EventInfo = EventPropInfoOf(info);
            p->PropType = info->PropType;
            p->Getter = EventGetterProc(p->EventInfo);
            p->Setter = EventSetterProc(p->EventInfo);
            continue;
        }
        // A published property without Get or Set keeps an empty accessor on that side.
        if (info->Get)
            p->Getter = MakeMachineProc<TatProperty, &TatProperty::PublishedGetter>(p);
        if (info->Set)
            p->Setter = MakeMachineProc<TatProperty, &TatProperty::PublishedSetter>(p);
    }
}

void TatClass::LinkAncestor()
{
    // The parent is registered first, so looking up the ancestor by name below finds its entry.
    if (FClassRef && FClassRef->ClassParent())
        FClasses->DefineClass(FClassRef->ClassParent(), {});
    TatClass *ancestor = FClasses->ClassByName(FAncestorName);
    // Nothing is linked when the ancestor is unregistered or is this entry itself.
    if (!ancestor || ancestor == this)
        return;
    // Already linked: returning here stops the members from being copied twice.
    for (TatClass *d : ancestor->FDescendants)
        if (d == this)
            return;
    FAncestor = ancestor;
    NoteRegistryChange();
    ancestor->FDescendants.push_back(this);
    // Only the internal class is kept from receiving members here; CarryDown also skips library
    // classes, but this copy does not.
    if (!IsInternalClass()) {
        // Index loops: copying into this class never changes the ancestor's lists.
        for (int i = 0; i < ancestor->FMethods.Count(); ++i) {
            TatMethod *copy = FMethods.Add();
            copy->AssignFrom(*ancestor->FMethods[i]);
            copy->StampLibContext();
        }
        for (int i = 0; i < ancestor->FProperties.Count(); ++i) {
            const TatProperty &src = *ancestor->FProperties[i];
            // ImportPublished runs after linking in DefineClass and imports the published
            // properties of the whole chain itself.
            if (src.PropInfo)
                continue; // published properties: this class imports its own
            TatProperty *copy = FProperties.Add();
            copy->AssignFrom(src);
            copy->StampLibContext();
        }
    }
    // The default property is rebound to this entry's same-named copy, or to null when there is
    // none.
    if (ancestor->FDefaultProperty)
        FDefaultProperty = PropertyByName(ancestor->FDefaultProperty->Name());
}

// ---- TatClasses ---------------------------------------------------------------------------------

int TatClasses::IndexOf(UStringView name) const
{
    // Keys are stored upper-cased by append. A missing name gives -1, and GetItem(-1) returns
    // null.
    auto it = FIndex.find(UpperCaseAscii(name));
    return it == FIndex.end() ? -1 : it->second;
}

TatClass *TatClasses::ClassByName(UStringView name) const
{
    return GetItem(IndexOf(name));
}

TatClass *TatClasses::append(const UString &name)
{
    // The entry's index is its position in the ordered list, which compiled code refers to.
    FItems.push_back(std::make_unique<TatClass>(this, name));
    TatClass *c = FItems.back().get();
    c->FIndex = Count() - 1;
    // emplace never overwrites, so a later entry with the same name stays reachable only by index.
    FIndex.emplace(UpperCaseAscii(name), c->FIndex); // keeps the first entry of a name
    // Lets Contains check a class reference coming from a script without scanning the list.
    FAddresses.insert(c);
    NoteRegistryChange();
    return c;
}

TatClass *TatClasses::AddByName(const UString &name)
{
    // An existing entry is returned unchanged, with no new library stamp.
    if (TatClass *c = ClassByName(name))
        return c;
    TatClass *c = append(name);
    // A new entry has no context, so an unforced stamp still records the current library.
    c->StampLibContext(false);
    return c;
}

std::pair<TatClass *, UString> TatClasses::entryToDefine(TClass cls, const UString &className)
{
    // A null class is a definition error raised before any entry is made.
    if (!cls)
        throw EatDefinitionError(u"Invalid class on call to DefineClass");
    UString name = className.empty() ? cls->ClassName() : className;
    TatClass *entry = ClassByName(name);
    if (!entry)
        entry = append(name);
    // Forced only at the outermost registration: DefineClass(TButton) runs at level 1 and
    // restamps, while its nested DefineClass(TControl) runs at level 2 and stamps only an
    // unstamped entry.
    entry->StampLibContext(FRegLevel == 1);
    NoteRegistryChange();
    return {entry, std::move(name)};
}

TatClass *TatClasses::DefineClass(TClass cls, const UString &className)
{
    // The guard lowers the level again on exceptions as well.
    RegLevelGuard guard(FRegLevel);
    const auto [entry, name] = entryToDefine(cls, className);
    const UString ownName = cls->ClassName();
    // An entry that already has a host class is returned as it is, though it was stamped above. An
    // entry made by AddByName has no host class yet and is filled in here.
    if (entry->FClassRef)
        return entry;
    entry->FName = name;
    entry->FClassRef = cls;
    // Registering under another name makes an alias. DefineClass(TFoo, "Bar") registers TFoo under
    // its own name, makes it Bar's ancestor, and Bar gets TFoo's members by copy.
    if (!SameText(ownName, name)) {
        DefineClass(cls, {});
        entry->FAncestorName = ownName;
        entry->LinkAncestor();
    } else if (TClass parent = cls->ClassParent()) {
        entry->FAncestorName = parent->ClassName();
        // A parent with an empty name is not linked.
        if (!entry->FAncestorName.empty())
            entry->LinkAncestor();
    }
    entry->ImportPublished();
    // The hook runs after linking and importing, so it sees the entry's inherited members.
    if (OnImportPublished)
        OnImportPublished(*entry);
    return entry;
}

bool TatClasses::TestCheckLoaded(TClass cls, TatClass *&currentClass, const UString &className)
{
    // With a null class and an empty name the lookup uses an empty name.
    const UString name = className.empty() ? (cls ? cls->ClassName() : UString()) : className;
    TatClass *entry = ClassByName(name);
    // An entry known by name only does not count as loaded, so the class is registered.
    if (entry && entry->ClassRef()) {
        currentClass = entry;
        return false;
    }
    // Goes through the scripter when there is one. The type-information path ignores className and
    // uses the class's own name.
    if (FScripter && FScripter->AutoLoadClassUsingRTTI)
        currentClass = FScripter->DefineClassByRTTI(cls, {});
    else
        currentClass = FScripter ? FScripter->DefineClass(cls, className) : DefineClass(cls, className);
    return true;
}

TatClass *TatClasses::ClassOfObject(const TObject *object) const
{
    if (!object)
        return nullptr;
    // Walks the host class chain. An entry found by name is accepted if it has no host class or
    // has exactly this one; one bound to another class of the same name is passed over.
    for (TClass c = object->ClassType(); c; c = c->ClassParent()) {
        TatClass *entry = ClassByName(c->ClassName());
        if (entry && (!entry->ClassRef() || entry->ClassRef() == c))
            return entry;
    }
    return nullptr;
}

// ---- default instances ----------------------------------------------------------------------------

void TatObject::SetName(const UString &name)
{
    FName = name;
    NoteRegistryChange();
}

void TatObject::SetAtClass(TClass cls)
{
    const UString name = cls ? cls->ClassName() : UString();
    // Looks up the entry named like the host class; a null class looks up an empty name.
    TatClass *entry = FObjects && FObjects->Classes() ? FObjects->Classes()->ClassByName(name) : nullptr;
    if (!entry)
        throw EatDefinitionError(FormatMessage(u"Undefined default instance class '%s'", {name}));
    FatClass = entry;
    NoteRegistryChange();
}

void TatObject::Assign(const TatObject &source)
{
    FName = source.FName;
    // The owning list is kept; only name, instance pointer and entry are taken from the source.
    FInstance = source.FInstance;
    FatClass = source.FatClass;
    NoteRegistryChange();
}

TatObject *TatObjects::Add(TObject *instance, const UString &name, const UString &className)
{
    // A null instance is rejected before any name is derived.
    if (!instance)
        throw EatDefinitionError(u"Invalid atPascal default instance");
    UString n = name;
    if (n.empty()) {
        // A library instance is named after its library; otherwise, or if that name is empty,
        // after its class.
        if (instance->InheritsFrom(TatScripterLibrary::StaticClass()))
            n = static_cast<TatScripterLibrary *>(instance)->GetLibraryName();
        if (n.empty())
            n = instance->ClassName();
    }
    // An existing name returns that entry; the new instance and class name are ignored.
    if (int i = IndexOf(n); i >= 0)
        return FItems[size_t(i)].get();
    TatClass *cls = nullptr;
    // With no class registry cls stays null, and the instance is stored without an entry.
    if (TatScripterRegistry *s = FClasses ? FClasses->Scripter() : nullptr) {
        cls = s->AutoLoadClassUsingRTTI ? s->DefineClassByRTTI(instance->ClassType(), {})
                                        : s->DefineClass(instance->ClassType(), className);
    } else if (FClasses) {
        cls = FClasses->DefineClass(instance->ClassType(), className);
    }
    auto item = std::make_unique<TatObject>(this);
    item->SetInstance(instance);
    item->SetAtClass(cls);
    item->SetName(n);
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

int TatObjects::IndexOf(UStringView name) const
{
    // Linear and case-insensitive; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->Name(), name))
            return i;
    return -1;
}

void TatObjects::Delete(int index)
{
    // Out-of-range indexes are ignored without an error.
    if (index >= 0 && index < Count()) {
        FItems.erase(FItems.begin() + index);
        NoteRegistryChange();
    }
}

int TatObjects::FindInstanceByMethodName(UStringView methodName, TatMethod *&method) const
{
    // Searches from the last added instance, so a later instance hides an earlier one with the
    // same member. Nothing found sets the out parameter to null and returns -1.
    for (int i = Count() - 1; i >= 0; --i)
        if (TatClass *c = FItems[size_t(i)]->atClass())
            if (TatMethod *m = c->MethodByName(methodName)) {
                method = m;
                return i;
            }
    method = nullptr;
    return -1;
}

int TatObjects::FindInstanceByPropertyName(UStringView propertyName, TatProperty *&property) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (TatClass *c = FItems[size_t(i)]->atClass())
            if (TatProperty *p = c->PropertyByName(propertyName)) {
                property = p;
                return i;
            }
    property = nullptr;
    return -1;
}

TatObject *TatObjects::FindInstanceByClassName(UStringView className) const
{
    // Also searches from the last instance; entries without a class are skipped.
    for (int i = Count() - 1; i >= 0; --i)
        if (TatClass *c = FItems[size_t(i)]->atClass(); c && SameText(c->Name(), className))
            return FItems[size_t(i)].get();
    return nullptr;
}

bool TatObjects::HasClass(const TatClass *cls) const
{
    // Compares entry addresses, not names.
    for (const auto &o : FItems)
        if (o->atClass() == cls)
            return true;
    return false;
}

} // namespace tarn
