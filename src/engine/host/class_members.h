#pragma once
// The members of a registry class: methods with their argument definitions, properties,
// and the two ordered collections that hold them. Names are found through a hash index
// on the upper-cased name that is rebuilt after a change; the order of the collections is
// what compiled code refers to (member indexes), so it is kept exactly.
#include "codec/ustring.h"
#include "engine/host/host_object.h"
#include "engine/host/event_property.h"
#include "engine/runtime/compile_stamp.h"
#include "engine/runtime/instruction.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/variant.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

class TatClass;
class TatScripterRegistry;

// Kind of a member's value; for a method the kind of its result (tkNone: a procedure).
enum TatTypeKind : std::uint8_t {
    tkNone, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar,
    tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray, tkUString
};

// What the registry knows of a host type (what RTTI gives on other platforms): enough for
// enumerations and for naming the declared type of imported members.
struct TatTypeInfo {
    TatTypeKind Kind = tkNone;
    UString Name;
    std::vector<UString> EnumNames; // enumerations: value names from MinValue upwards
    int MinValue = 0;
    bool BooleanType = false; // Boolean, ByteBool, WordBool, LongBool
    const TatTypeInfo *ElementType = nullptr; // sets: the enumeration of their elements
};

// A published property of a host class. The accessors move the native value as a Variant:
// ordinals (integers, characters, enumerations, sets as bit masks) as Int64, reals as
// Double, texts as text, objects as their address, variants as they are. Registering the
// class imports the property with generic accessors that convert by kind.
struct TatPropInfo {
    const char16_t *Name = u"";
    TatTypeKind Kind = tkNone;
    const TatTypeInfo *PropType = nullptr; // enumerations and sets; named types
    TClass PropertyClass = nullptr;        // tkClass
    Variant (*Get)(const TObject &) = nullptr; // none: write-only
    void (*Set)(TObject &, const Variant &) = nullptr; // none: read-only
    // tkMethod (host events): the handler the instance holds (event_property.h).
    TMethod (*GetMethod)(const TObject &) = nullptr;
    void (*SetMethod)(TObject &, const TMethod &) = nullptr;
};

// One argument of a method.
struct TatDataDef {
    UString Name;
    TatTypeKind DataType = tkNone;
    TatArgumentModifier Modifier = moNone;
    UString DataTypeName;     // declared type text
    UString DefaultValueText; // for display only
};

class TatDataDefs {
public:
    TatDataDef &Add(const UString &name, TatTypeKind dataType, TatArgumentModifier modifier);
    int Count() const { return int(items_.size()); }
    TatDataDef &operator[](int i) { return items_[size_t(i)]; }
    const TatDataDef &operator[](int i) const { return items_[size_t(i)]; }
    void Resize(int n) { items_.resize(size_t(n < 0 ? 0 : n)); }

private:
    std::vector<TatDataDef> items_;
};

template <class Item>
class TatMemberList;

// What a member needs of its collection: to say that its name index is stale.
class TatMemberListBase {
public:
    // A member was added, removed or renamed: the name index is stale, and so is every
    // script compiled against the registry.
    void Invalidate()
    {
        dirty_ = true;
        NoteRegistryChange();
    }

protected:
    mutable bool dirty_ = false;
};

// Common part of methods and properties: name, owning collection, library stamp.
class TatMember {
public:
    virtual ~TatMember() = default;
    const UString &Name() const { return FName; }
    void SetName(const UString &name);
    int Index() const { return FIndex; }
    TatClass *atClass() const { return FClass; }
    TatScripterRegistry *Scripter() const;
    const UString &LibContext() const { return FLibContext; }
    void SetLibContext(const UString &v) { FLibContext = v; }
    // Stamps the registry's library under registration unless a name is already there.
    void StampLibContext();

protected:
    explicit TatMember(TatClass *owner) : FClass(owner) {}
    void Invalidate();

private:
    template <class>
    friend class TatMemberList;
    UString FName;
    UString FLibContext;
    TatClass *FClass;
    TatMemberListBase *FList = nullptr;
    int FIndex = -1;
};

class TatMethod : public TatMember {
public:
    explicit TatMethod(TatClass *owner) : TatMember(owner) {}

    TMachineProc Proc;
    TatTypeKind ResultDataType = tkNone;
    const TatTypeInfo *ResultType = nullptr;
    const void *Code = nullptr; // old-style address, kept but never called
    TClass ResultClass = nullptr;
    std::int32_t ByRefArgMask = 0;
    int DefArgCount = 0;
    UString ResultClassName;

    int ArgCount() const { return FArgCount; }
    // Resizes the argument definitions to the same count.
    void SetArgCount(int n);
    TatDataDefs &ArgDefs() { return FArgDefs; }
    const TatDataDefs &ArgDefs() const { return FArgDefs; }
    bool IsClassMethod() const { return FIsClassMethod; }
    void SetIsClassMethod(bool v);

    // Argument indexes passed by reference; carried to descendants with the same ArgCount.
    void SetVarArgs(std::initializer_list<int> argi);
    void SetVarArgs(const std::vector<int> &argi);
    bool IsByRefArg(int n) const;
    // "ABytes: TBytes; Size: Integer = 0": names, type texts and default texts.
    void UpdateParameterHints(const UString &hints);
    UString ResultTypeName() const;
    // Class of an object-typed result for member chains (a.b.c); see TatClasses::TestCheckLoaded.
    bool UpdateObjectInfo(TatClass *&currentClass);
    // Takes every copied field of source (not the class-name fields nor the library stamp).
    void AssignFrom(const TatMethod &source);

private:
    int FArgCount = 0;
    TatDataDefs FArgDefs;
    bool FIsClassMethod = false;
};

// A host variable bound to a property: the generated accessors read and write it directly.
enum class TatHostVarKind : std::uint8_t { None, Variant, Extended, Double, String, Integer, Boolean };
struct TatHostVariable {
    TatHostVarKind Kind = TatHostVarKind::None;
    void *Address = nullptr;
};

class TatProperty : public TatMember {
public:
    explicit TatProperty(TatClass *owner) : TatMember(owner) {}

    TatTypeKind DataType = tkNone;
    TMachineProc Getter;
    TMachineProc Setter;
    TClass PropertyClass = nullptr;
    UString PropertyClassName;
    const TatPropInfo *PropInfo = nullptr;
    const TatEventPropInfo *EventInfo = nullptr; // tkMethod: the event it reads and assigns
    const TatTypeInfo *PropType = nullptr;
    Variant Value;            // constants and object properties
    // Value when the getter is a constant's (AddConstant, AddObject), else none.
    const Variant *ConstantValue() const;
    TatHostVariable Variable; // host variables
    int IndexCount = 0;

    bool Writeable() const { return bool(Setter); }
    bool IsClassProp() const { return FIsClassProp; }
    void SetIsClassProp(bool v);
    UString PropTypeName() const;
    bool UpdateObjectInfo(TatClass *&currentClass);
    void AssignFrom(const TatProperty &source);

    // The generic accessors of imported published properties (they act on the current object).
    void PublishedGetter(TatVirtualMachine &machine);
    void PublishedSetter(TatVirtualMachine &machine);

    // The accessors the registry generates for constants, objects and host variables.
    void ValueGetter(TatVirtualMachine &machine);
    void VariableGetter(TatVirtualMachine &machine);
    void VariableSetter(TatVirtualMachine &machine);

private:
    bool FIsClassProp = false;
};

// Ordered, owning collection of one member kind with lookup by name: the latest member of
// a name wins, as a search from the last to the first would find.
template <class Item>
class TatMemberList : public TatMemberListBase {
public:
    explicit TatMemberList(TatClass *owner) : owner_(owner) {}
    TatMemberList(const TatMemberList &) = delete;
    TatMemberList &operator=(const TatMemberList &) = delete;

    TatClass *atClass() const { return owner_; }
    int Count() const { return int(items_.size()); }
    Item *GetItem(int i) const { return (i >= 0 && i < Count()) ? items_[size_t(i)].get() : nullptr; }
    Item *operator[](int i) const { return items_[size_t(i)].get(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    Item *Add()
    {
        items_.push_back(std::make_unique<Item>(owner_));
        Item *item = items_.back().get();
        item->FList = this;
        item->FIndex = Count() - 1;
        Invalidate();
        return item;
    }
    // Whether the address is a member of this list (compared, never dereferenced).
    bool Contains(const Item *item) const
    {
        for (const auto &p : items_)
            if (p.get() == item)
                return true;
        return false;
    }
    // Frees the member.
    void Delete(Item *item)
    {
        if (!item || item->FList != this)
            return;
        const int i = item->FIndex;
        items_.erase(items_.begin() + i);
        for (int k = i; k < Count(); ++k)
            items_[size_t(k)]->FIndex = k;
        Invalidate();
    }
    // Latest member of that name (any member, or class members only).
    Item *Find(UStringView name, bool classOnly = false) const
    {
        if (dirty_)
            rebuild();
        const auto &map = classOnly ? classIndex_ : index_;
        auto it = map.find(UpperCaseAscii(name));
        return it == map.end() ? nullptr : items_[size_t(it->second)].get();
    }
private:
    void rebuild() const
    {
        index_.clear();
        classIndex_.clear();
        for (int i = 0; i < Count(); ++i) {
            const Item &m = *items_[size_t(i)];
            UString key = UpperCaseAscii(m.Name());
            if (isClassMember(m))
                classIndex_[key] = i;
            index_[std::move(key)] = i;
        }
        dirty_ = false;
    }
    static bool isClassMember(const TatMethod &m) { return m.IsClassMethod(); }
    static bool isClassMember(const TatProperty &p) { return p.IsClassProp(); }

    TatClass *owner_;
    std::vector<std::unique_ptr<Item>> items_;
    mutable std::unordered_map<UString, int> index_;
    mutable std::unordered_map<UString, int> classIndex_;
};

using TatMethods = TatMemberList<TatMethod>;
using TatProperties = TatMemberList<TatProperty>;

} // namespace tarn
