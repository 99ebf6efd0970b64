#pragma once
// The class registry: the host classes scripts may use (TatClasses, TatClass) and the
// default instances whose members scripts use without naming the object (TatObjects).
// Class names are unique in a registry and compared without regard to ASCII case; lookups
// go through a hash index on the upper-cased name, the ordered list is what compiled code
// refers to by index.
#include "codec/ustring.h"
#include "engine/host/class_members.h"
#include "engine/host/host_object.h"
#include "engine/host/rtti_import.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarn {

class TatClasses;
class TatScript;

// Kinds of published properties imported at registration, one bit per TatTypeKind: every
// kind except methods (host events, added when event binding is on), records, interfaces
// and dynamic arrays.
inline constexpr std::uint32_t kDefaultTypeInfoFilter =
    (1u << tkInteger) | (1u << tkChar) | (1u << tkEnumeration) | (1u << tkFloat) | (1u << tkString) |
    (1u << tkSet) | (1u << tkClass) | (1u << tkWChar) | (1u << tkLString) | (1u << tkWString) |
    (1u << tkVariant) | (1u << tkArray) | (1u << tkInt64) | (1u << tkUString);
class TatScripterRegistry;

// The class of the scripter's hidden internal instance: receives the members the host adds
// at scripter level. Its members are not inherited from TObject.
class TatInternalObject : public TObject {
    TARN_HOST_CLASS(TatInternalObject, TObject)
};

// Record of an implicit registration: which class, because of which member of which class.
// Compiled code stores these so that loading it registers the same classes again.
struct TatImplicitClassRef {
    int ClassIndex = -1;
    UString ClassName;
    int ElementIndex = -1;
    UString ElementName;
    bool IsMethod = false;
    int ElementClassIndex = -1;
    UString ElementClassName;
};

class TatClass {
public:
    TatClass(TatClasses *owner, const UString &name);
    TatClass(const TatClass &) = delete;
    TatClass &operator=(const TatClass &) = delete;

    const UString &Name() const { return FName; }
    int Index() const { return FIndex; }
    TatClasses *Classes() const { return FClasses; }
    TatScripterRegistry *Scripter() const;
    TatProperties &Properties() { return FProperties; }
    const TatProperties &Properties() const { return FProperties; }
    TatMethods &Methods() { return FMethods; }
    const TatMethods &Methods() const { return FMethods; }
    TClass ClassRef() const { return FClassRef; }
    const TatTypeInfo *RecordRef() const { return FRecordRef; }
    void SetRecordRef(const TatTypeInfo *r)
    {
        FRecordRef = r;
        NoteRegistryChange();
    }
    const UString &AncestorName() const { return FAncestorName; }
    TatClass *Ancestor() const { return FAncestor; }
    const std::vector<TatClass *> &Descendants() const { return FDescendants; }
    TatProperty *DefaultProperty() const { return FDefaultProperty; }
    void SetDefaultProperty(TatProperty *p)
    {
        FDefaultProperty = p;
        NoteRegistryChange();
    }
    TatScript *BaseScript() const { return FBaseScript; }
    void SetBaseScript(TatScript *s)
    {
        FBaseScript = s;
        NoteRegistryChange();
    }
    const UString &LibContext() const { return FLibContext; }
    bool IsImplicit() const { return FImplicitClassRef != nullptr; }
    const TatImplicitClassRef *ImplicitClassRef() const { return FImplicitClassRef.get(); }
    // Records that this entry was registered because a script used `element`.
    void SetImplicitElement(const TatMethod *method);
    void SetImplicitElement(const TatProperty *property);

    // The internal-object class and library classes keep their members to themselves.
    bool IsInternalClass() const;
    bool IsLibraryClass() const;
    bool IsDefaultInstance() const;

    // ---- lookups (latest definition of a name wins) ----------------------------------
    TatMethod *MethodByName(UStringView name) const { return FMethods.Find(name); }
    TatProperty *PropertyByName(UStringView name) const { return FProperties.Find(name); }
    TatMethod *ClassMethodByName(UStringView name) const { return FMethods.Find(name, true); }
    TatProperty *ClassPropertyByName(UStringView name) const { return FProperties.Find(name, true); }
    // This class or the nearest ancestor named so, or none.
    TatClass *CastFromString(UStringView className);

    // ---- methods: "Set" replaces a member of the same name, "Add" appends -----------------
    TatMethod *SetProc(const UString &name, const void *code, int argCount, TatTypeKind resultDataType,
                       TMachineProc proc, TClass resultClass = nullptr, bool isClassMethod = false,
                       int defArgCount = 0, const UString &parameterHints = {});
    TatMethod *AddProc(const UString &name, const void *code, int argCount, TatTypeKind resultDataType,
                       TMachineProc proc, TClass resultClass = nullptr, bool isClassMethod = false,
                       int defArgCount = 0);
    TatMethod *DefineMethod(const UString &name, int argCount, TatTypeKind resultDataType, TClass resultClass,
                            TMachineProc proc, bool isClassMethod = false, int defArgCount = 0,
                            const UString &parameterHints = {});
    TatMethod *DefineNewMethod(const UString &name, int argCount, TatTypeKind resultDataType, TClass resultClass,
                               TMachineProc proc, bool isClassMethod = false, int defArgCount = 0);
    TatMethod *AddMethod(const UString &name, int argCount, TatTypeKind resultDataType, TClass resultClass,
                         TMachineProc proc, bool isClassMethod = false, int defArgCount = 0)
    {
        return DefineNewMethod(name, argCount, resultDataType, resultClass, proc, isClassMethod, defArgCount);
    }

    // ---- properties -------------------------------------------------------------------
    TatProperty *SetProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                         TClass propertyClass = nullptr, bool isClassProp = false, int indexCount = 0);
    TatProperty *AddProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                         TClass propertyClass = nullptr, bool isClassProp = false, int indexCount = 0);
    // As SetProp/AddProp, but a variant property with no accessor and no class defines nothing.
    TatProperty *DefineProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                            TClass propertyClass = nullptr, bool isClassProp = false, int indexCount = 0);
    TatProperty *DefineNewProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                               TClass propertyClass = nullptr, bool isClassProp = false, int indexCount = 0);
    TatProperty *DefineIntegerProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp = false);
    TatProperty *DefineStringProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp = false);
    // Boolean properties are recorded as integers.
    TatProperty *DefineBooleanProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp = false);
    TatProperty *DefineFloatProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp = false);
    TatProperty *DefineVariantProp(const UString &name, TMachineProc getter, TMachineProc setter, bool isClassProp = false);
    TatProperty *DefineObjectProp(const UString &name, TMachineProc getter, TMachineProc setter, TClass propertyClass,
                                  bool isClassProp = false);
    // Despite their names these replace, like SetProp.
    TatProperty *AddIntegerProp(const UString &n, TMachineProc g, TMachineProc s, bool c = false) { return DefineIntegerProp(n, g, s, c); }
    TatProperty *AddStringProp(const UString &n, TMachineProc g, TMachineProc s, bool c = false) { return DefineStringProp(n, g, s, c); }
    TatProperty *AddBooleanProp(const UString &n, TMachineProc g, TMachineProc s, bool c = false) { return DefineBooleanProp(n, g, s, c); }
    TatProperty *AddFloatProp(const UString &n, TMachineProc g, TMachineProc s, bool c = false) { return DefineFloatProp(n, g, s, c); }
    TatProperty *AddVariantProp(const UString &n, TMachineProc g, TMachineProc s, bool c = false) { return DefineVariantProp(n, g, s, c); }
    TatProperty *AddObjectProp(const UString &n, TMachineProc g, TMachineProc s, TClass pc, bool c = false) { return DefineObjectProp(n, g, s, pc, c); }

    // ---- generated members ------------------------------------------------------------
    // A read-only object property holding the object.
    TatProperty *AddObject(const UString &name, TObject *object);
    // A read-only property returning the value.
    TatProperty *AddConstant(const UString &name, const Variant &value);
    // A read-write property bound to the host variable, which must outlive the scripter.
    // (Script strings and wide strings are both UString here: one overload serves both.)
    TatProperty *AddVariable(const UString &name, Variant &var);
    TatProperty *AddVariable(const UString &name, long double &var);
    TatProperty *AddVariable(const UString &name, double &var);
    TatProperty *AddVariable(const UString &name, UString &var);
    TatProperty *AddVariable(const UString &name, std::int32_t &var);
    TatProperty *AddVariable(const UString &name, bool &var);
    TatProperty *AddVariable(const UString &name, TatHostVariable var);
    // One constant per value name of an enumeration; Boolean types add nothing.
    void AddEnumeration(const TatTypeInfo *typeInfo);
    void RemoveProperty(UStringView name);
    // Frees a member found by the caller (libraries removing what they defined).
    void DeleteMethod(TatMethod *m) { FMethods.Delete(m); }
    void DeleteProperty(TatProperty *p);

private:
    friend class TatClasses;
    void StampLibContext(bool force);
    void LinkAncestor();
    void ImportPublished();
    TatMethod *defineMethod(bool replace, const UString &name, const void *code, int argCount,
                            TatTypeKind resultDataType, TMachineProc proc, TClass resultClass, bool isClassMethod,
                            int defArgCount, const UString *hints);
    TatProperty *defineProp(bool replace, const UString &name, TatTypeKind dataType, TMachineProc getter,
                            TMachineProc setter, TClass propertyClass, bool isClassProp, int indexCount);
    // Runs `define` on every descendant that lacks a member of that name (see the .cpp).
    void CarryDown(const UString &name, bool method, const std::function<void(TatClass &)> &define);
    // Binds the property's generated accessors (and those of same-named descendant properties).
    void BindGenerated(const UString &name, const Variant &value, TatHostVariable var, bool writable);

    TatClasses *FClasses;
    int FIndex = -1;
    UString FName;
    TatProperties FProperties;
    TatMethods FMethods;
    TClass FClassRef = nullptr;
    const TatTypeInfo *FRecordRef = nullptr;
    UString FAncestorName;
    TatClass *FAncestor = nullptr;
    std::vector<TatClass *> FDescendants;
    TatProperty *FDefaultProperty = nullptr;
    TatScript *FBaseScript = nullptr;
    std::unique_ptr<TatImplicitClassRef> FImplicitClassRef;
    UString FLibContext;
};

class TatClasses {
public:
    explicit TatClasses(TatScripterRegistry *scripter = nullptr) : FScripter(scripter) {}
    TatClasses(const TatClasses &) = delete;
    TatClasses &operator=(const TatClasses &) = delete;

    TatScripterRegistry *Scripter() const { return FScripter; }
    int Count() const { return int(FItems.size()); }
    TatClass *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    int IndexOf(UStringView name) const;
    TatClass *ClassByName(UStringView name) const;
    // True when the address is an entry of this registry (class references come from scripts).
    bool Contains(const TatClass *cls) const { return FAddresses.count(cls) != 0; }
    // An entry known by name only; it gains its host class when one is registered under that name.
    TatClass *AddByName(const UString &name);
    // Registers a host class (and its ancestors) under the name, or its own name when empty.
    TatClass *DefineClass(TClass cls, const UString &className = {});
    // Registers the class and its ancestors through type information (rtti_import.cpp): the
    // installed type importer adds the members each class declares.
    TatClass *DefineClass(TClass cls, const TDefineClassOptions &options, const UString &className);
    // The entry of a record type, taken or appended by name; Name and RecordRef are set once.
    TatClass *DefineRecordEntry(const TatRecordType &type, const UString &recordName);
    // Registers the class when no entry of that name with a host class exists; returns true then.
    bool TestCheckLoaded(TClass cls, TatClass *&currentClass, const UString &className = {});
    // The entry of the object's class, or of its nearest registered ancestor.
    TatClass *ClassOfObject(const TObject *object) const;
    int RegLevel() const { return FRegLevel; }

    // Published properties of a host class, appended at registration (the Qt layer imports
    // them from the meta-object system; without it, host classes define members explicitly).
    std::function<void(TatClass &)> OnImportPublished;

private:
    // Raises the registration depth while one registration runs, however it ends.
    struct RegLevelGuard {
        int &level;
        explicit RegLevelGuard(int &l) : level(l) { ++level; }
        ~RegLevelGuard() { --level; }
    };

    TatClass *append(const UString &name);
    // Where both kinds of DefineClass start: the entry named className (the class's own name
    // when empty), appended when missing and stamped for this registration, and that name.
    std::pair<TatClass *, UString> entryToDefine(TClass cls, const UString &className);

    TatScripterRegistry *FScripter;
    int FRegLevel = 0;
    std::vector<std::unique_ptr<TatClass>> FItems;
    std::unordered_map<UString, int> FIndex; // upper-cased name -> first entry
    std::unordered_set<const TatClass *> FAddresses;
};

// ---- default instances -------------------------------------------------------------------

class TatObjects;

class TatObject {
public:
    explicit TatObject(TatObjects *owner) : FObjects(owner) {}
    const UString &Name() const { return FName; }
    void SetName(const UString &name);
    TObject *Instance() const { return FInstance; }
    void SetInstance(TObject *o)
    {
        FInstance = o;
        NoteRegistryChange();
    }
    TatClass *atClass() const { return FatClass; }
    void SetAtClass(TatClass *c)
    {
        FatClass = c;
        NoteRegistryChange();
    }
    // Stores the registry entry named like the host class; none registered is a definition error.
    void SetAtClass(TClass cls);
    void Assign(const TatObject &source);

private:
    TatObjects *FObjects;
    UString FName;
    TObject *FInstance = nullptr;
    TatClass *FatClass = nullptr;
};

class TatObjects {
public:
    explicit TatObjects(TatClasses *classes) : FClasses(classes) {}
    TatObjects(const TatObjects &) = delete;
    TatObjects &operator=(const TatObjects &) = delete;

    TatClasses *Classes() const { return FClasses; }
    int Count() const { return int(FItems.size()); }
    TatObject *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Adds a default instance; an existing entry of the name is returned unchanged.
    TatObject *Add(TObject *instance, const UString &name = {}, const UString &className = {});
    int IndexOf(UStringView name) const;
    void Delete(int index);
    // From the last instance to the first: the first whose class has the member.
    int FindInstanceByMethodName(UStringView methodName, TatMethod *&method) const;
    int FindInstanceByPropertyName(UStringView propertyName, TatProperty *&property) const;
    TatObject *FindInstanceByClassName(UStringView className) const;
    bool HasClass(const TatClass *cls) const;

private:
    TatClasses *FClasses;
    std::vector<std::unique_ptr<TatObject>> FItems;
};

} // namespace tarn
