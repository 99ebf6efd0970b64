/*
 * Records what a compiled script declares: a TatScriptInfo owns its routines and its globals, and
 * each routine owns its variables, with the arguments first and the locals after them. Every
 * collection is a TatOwnedCollection, which holds its items through unique_ptr and keeps each
 * item's index equal to its position across Add and Delete. Variables get no owner from their
 * collection base; instead the variables collection records the routine or script info each new
 * variable belongs to. Pointers such as the main routine or a variable's routine point into these
 * collections and own nothing.
 */
#pragma once
// Symbol information of a compiled script: routines, their arguments and locals, globals.
// The compiler fills it; the machine, the script object and the scripter read it.
#include "codec/ustring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

class TatClass;
class TatScript;
class TatScriptInfo;
class TatRoutineInfo;
class TatVirtualMachine;
class Variant;
struct TSimplifiedCode;

enum TatScriptBehavior { sbNormal, sbClass, sbForm };
enum TatArgumentModifier { moNone, moConst, moVar };
enum TatCallingConvention { ccStdCall, ccRegister, ccPascal, ccCDecl, ccSafeCall };
enum TatRoutineVisibility { rvPublic, rvPrivate };
enum TatVariableVisibility { vvPublic, vvPrivate };

// ASCII case-insensitive equality: script names are compared this way everywhere.
bool SameText(UStringView a, UStringView b);
UString UpperCaseAscii(UStringView s);

// Code of the simple type named by a type declaration (-1 unknown, 7 for a class).
int SystemTypeFromName(UStringView typeName, bool namesRegisteredClass);

// An owning, ordered collection whose items know their collection and index.
template <class Item, class Owner>
class TatOwnedCollection {
public:
    // The collection itself never uses the owner; it hands it to the constructor of every item Add
    // creates, so Item must be constructible from Owner*.
    explicit TatOwnedCollection(Owner *owner) : owner_(owner) {}
    TatOwnedCollection(const TatOwnedCollection &) = delete;
    TatOwnedCollection &operator=(const TatOwnedCollection &) = delete;

    int Count() const { return int(items_.size()); }
    // Bounds-checked: any index outside 0..Count()-1, including -1 from a failed lookup, gives
    // null instead of touching the vector.
    Item *GetItem(int i) const { return (i >= 0 && i < Count()) ? items_[size_t(i)].get() : nullptr; }
    // Unchecked: the index must be in range.
    Item *operator[](int i) const { return items_[size_t(i)].get(); }
    Owner *GetOwner() const { return owner_; }
    // Destroys every item; pointers obtained earlier from this collection no longer point to live
    // items.
    void Clear() { items_.clear(); }
    // The index must be in range. Erasing destroys the item, then every later item is renumbered
    // so Index() keeps matching its position: with items 0, 1, 2, Delete(0) leaves the former 1
    // and 2 as 0 and 1.
    void Delete(int i)
    {
        items_.erase(items_.begin() + i);
        for (int k = i; k < Count(); ++k)
            items_[size_t(k)]->index_ = k;
    }
    Item *Add()
    {
        // The collection takes ownership here; the new item's index is its position at the end, so
        // three Adds on an empty collection give indexes 0, 1 and 2.
        items_.push_back(std::unique_ptr<Item>(new Item(owner_)));
        items_.back()->index_ = Count() - 1;
        return items_.back().get();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    Owner *owner_;
    std::vector<std::unique_ptr<Item>> items_;
};

// Base of the collection items: knows its position.
class TatCollectionItem {
public:
    int Index() const { return index_; }

private:
    // Only the collection writes index_, so an item's index cannot drift from its position.
    template <class, class>
    friend class TatOwnedCollection;
    // Stays -1 for an item that was never added to a collection.
    int index_ = -1;
};

class TatVariableInfo : public TatCollectionItem {
public:
    // Owner: the routine (arguments and locals) or null for a global (FGlobal set).
    explicit TatVariableInfo(void *) {}

    // Published
    const UString &VarName() const { return FVarName; }
    void SetVarName(const UString &v) { FVarName = v; }
    int DeclarationSourcePos() const { return FDeclarationSourcePos; }
    void SetDeclarationSourcePos(int v) { FDeclarationSourcePos = v; }
    int ArgIndex() const { return FArgIndex; }
    void SetArgIndex(int v) { FArgIndex = v; }
    TatArgumentModifier Modifier() const { return FModifier; }
    void SetModifier(TatArgumentModifier v) { FModifier = v; }
    bool Global() const { return FGlobal; }
    void SetGlobal(bool v) { FGlobal = v; }
    UString DeclaredClassName() const;
    // No class name is stored: setting one goes through SetTypeFromString, and DeclaredClassName()
    // is computed on request.
    void SetDeclaredClassName(const UString &v) { SetTypeFromString(v); }
    const UString &TypeDecl() const { return FTypeDecl; }
    void SetTypeDecl(const UString &v) { FTypeDecl = v; }
    // -1 means the type is unknown, the same code SystemTypeFromName gives for an unrecognized
    // name.
    int SystemType() const { return FSystemType; }
    void SetSystemType(int v) { FSystemType = v; }
    TatVariableVisibility Visibility() const { return FVisibility; }
    void SetVisibility(TatVariableVisibility v) { FVisibility = v; }

    // Public
    TatClass *DeclaredClass() const { return FDeclaredClass; }
    void SetDeclaredClass(TatClass *c) { FDeclaredClass = c; }
    // The run-time value; fails with EatScriptInfoError when the variable is not reachable.
    Variant &Value() const;
    void SetValue(const Variant &v) const;

    void SetTypeFromString(const UString &typeStr);
    bool SameDeclaration(const TatVariableInfo &other) const;
    // Global: position among the globals. Routine variable: position minus ArgCount.
    int VarIndex() const;
    TatScriptInfo *ScriptInfo() const;
    TatRoutineInfo *Routine() const { return FRoutine; }
    // A name starting with '#' marks the variable as internal; an empty name never does.
    bool Internal() const { return !FVarName.empty() && FVarName[0] == u'#'; }
    void Assign(const TatVariableInfo &src);

private:
    friend class TatRoutineInfo;
    friend class TatScriptInfo;
    friend class TatVariablesInfo;
    UString FVarName;
    // -1 until a source position is recorded; the argument index below likewise starts at -1.
    int FDeclarationSourcePos = -1;
    int FArgIndex = -1;
    TatArgumentModifier FModifier = moNone;
    TatClass *FDeclaredClass = nullptr;
    bool FGlobal = false;
    UString FTypeDecl;
    int FSystemType = -1;
    TatVariableVisibility FVisibility = vvPublic;
    // Where the item lives (one of the two is set).
    TatRoutineInfo *FRoutine = nullptr;
    TatScriptInfo *FInfo = nullptr;
};

// Owner is void, so the base hands null to every item it creates; the real owner is kept in
// FRoutine and FInfo, and the constructors used by routines and script info set exactly one of
// them. The Add below hides the base Add without being virtual, so new variables must be added
// through this type to learn their owner.
class TatVariablesInfo : public TatOwnedCollection<TatVariableInfo, void> {
public:
    // Owned by a routine (arguments and locals) or by the script info (globals).
    TatVariablesInfo(TatRoutineInfo *routine, TatScriptInfo *info)
        : TatOwnedCollection(nullptr), FRoutine(routine), FInfo(info)
    {
    }
    // A new variable that knows its routine or script info.
    TatVariableInfo *Add();
    // Last match first: a later declaration hides an earlier one of the same name.
    int IndexOf(UStringView name) const;
    TatVariableInfo *FindByName(UStringView name) const;

private:
    TatRoutineInfo *FRoutine;
    TatScriptInfo *FInfo;
};

class TatRoutineInfo : public TatCollectionItem {
public:
    // The variables collection gets this routine and no script info, so arguments and locals are
    // routine variables rather than globals.
    explicit TatRoutineInfo(TatScriptInfo *info) : FVariables(this, nullptr), FScriptInfo(info) {}

    // Published
    const UString &Name() const { return FName; }
    void SetName(const UString &v) { FName = v; }
    TatVariablesInfo &Variables() { return FVariables; }
    const TatVariablesInfo &Variables() const { return FVariables; }
    bool IsFunction() const { return FIsFunction; }
    void SetIsFunction(bool v) { FIsFunction = v; }
    int ArgCount() const { return FArgCount; }
    void SetArgCount(int v) { FArgCount = v; }
    // Bit n set means argument n is passed by reference.
    std::int32_t ByRefArgMask() const { return FByRefArgMask; }
    void SetByRefArgMask(std::int32_t v) { FByRefArgMask = v; }
    int ResultIndex() const { return FResultIndex; }
    void SetResultIndex(int v) { FResultIndex = v; }
    TatCallingConvention CallingConvention() const { return FCallingConvention; }
    void SetCallingConvention(TatCallingConvention v) { FCallingConvention = v; }
    const UString &ExternalDll() const { return FExternalDll; }
    void SetExternalDll(const UString &v) { FExternalDll = v; }
    const UString &ExternalName() const { return FExternalName; }
    void SetExternalName(const UString &v) { FExternalName = v; }
    const UString &ResultTypeDecl() const { return FResultTypeDecl; }
    void SetResultTypeDecl(const UString &v) { FResultTypeDecl = v; }
    TatRoutineVisibility Visibility() const { return FVisibility; }
    void SetVisibility(TatRoutineVisibility v) { FVisibility = v; }

    // Public
    TSimplifiedCode *DeclarationInstruction() const { return FDeclarationInstruction; }
    void SetDeclarationInstruction(TSimplifiedCode *c) { FDeclarationInstruction = c; }
    UString ResultClassName() const;
    void SetResultClassName(const UString &name);
    TatClass *ResultClass() const { return FResultClass; }
    void SetResultClass(TatClass *c) { FResultClass = c; }
    TatRoutineInfo *Prototype() const { return FPrototype; }
    void SetPrototype(TatRoutineInfo *p) { FPrototype = p; }

    TatVariableInfo *DeclareVariable(const UString &name, int sourcePos, int argIndex, TatArgumentModifier modifier);
    TatVariableInfo *VariableByName(UStringView name) const { return FVariables.FindByName(name); }
    // Shifts the mask right by n and tests the low bit; n is taken modulo 32, so only arguments 0
    // to 31 have their own bit. Example: mask 5 (binary 101) marks arguments 0 and 2 as
    // by-reference and 1 as not.
    bool IsByRefArg(int n) const { return (std::uint32_t(FByRefArgMask) >> (unsigned(n) & 31u)) & 1u; }
    // Arguments fill the first ArgCount positions, so the rest are locals: 5 variables with
    // ArgCount 2 give 3 locals. This holds only while ArgCount matches the number of argument
    // entries.
    int LocalVarCount() const { return FVariables.Count() - FArgCount; }
    TatScriptInfo *ScriptInfo() const { return FScriptInfo; }
    // Same '#' rule as for variables: an empty name is not internal.
    bool Internal() const { return !FName.empty() && FName[0] == u'#'; }
    void Assign(const TatRoutineInfo &src);
    // Registers an external routine with the scripter's library support (the compiler
    // renames the routine to '@' + name afterwards).
    void PrepareExternalClass();

private:
    // Declared first, so it is constructed before the other members; it owns the routine's
    // arguments and locals.
    TatVariablesInfo FVariables;
    UString FName;
    TSimplifiedCode *FDeclarationInstruction = nullptr;
    bool FIsFunction = false;
    int FArgCount = 0;
    std::int32_t FByRefArgMask = 0;
    int FResultIndex = 0;
    TatRoutineInfo *FPrototype = nullptr;
    TatCallingConvention FCallingConvention = ccStdCall;
    UString FExternalDll;
    UString FExternalName;
    UString FResultTypeDecl;
    TatClass *FResultClass = nullptr;
    TatRoutineVisibility FVisibility = rvPublic;
    TatScriptInfo *FScriptInfo;
};

// The script info is the owner passed to every new TatRoutineInfo, so each routine knows its
// script info from construction.
class TatRoutinesInfo : public TatOwnedCollection<TatRoutineInfo, TatScriptInfo> {
public:
    explicit TatRoutinesInfo(TatScriptInfo *info) : TatOwnedCollection(info) {}
    int IndexOf(UStringView name) const;
    void GetNames(std::vector<UString> &names) const;
    TatScriptInfo *ScriptInfo() const { return GetOwner(); }
};

// One method or property whose result class is implied by compiled code.
class TatClassRef : public TatCollectionItem {
public:
    explicit TatClassRef(TatScript *script) : FScript(script) {}

    int ClassIndex() const { return FClassIndex; }
    int ElementIndex() const { return FElementIndex; }
    bool ElementIsMethod() const { return FElementIsMethod; }
    int ElementClassIndex() const { return FElementClassIndex; }
    const UString &ElementName() const { return FElementName; }
    const UString &ClassName() const { return FClassName; }
    const UString &ElementClassName() const { return FElementClassName; }

    // Binds the record in the current registry after loading compiled code.
    void CheckLoaded();

private:
    friend class TatClassRefs;
    int FClassIndex = 0;
    int FElementIndex = 0;
    bool FElementIsMethod = false;
    UString FElementName;
    UString FClassName;
    UString FElementClassName;
    int FElementClassIndex = 0;
    TatScript *FScript;
};

// The base passes the script to every new TatClassRef; the Add below, taking the record's fields,
// hides the base Add.
class TatClassRefs : public TatOwnedCollection<TatClassRef, TatScript> {
public:
    explicit TatClassRefs(TatScript *script) : TatOwnedCollection(script) {}
    TatClassRef *Add(int classIndex, int elementIndex, int elementClassIndex, bool elementIsMethod,
                     const UString &className, const UString &elementName, const UString &elementClassName);
    TatScript *Script() const { return GetOwner(); }
};

class TatScriptInfo {
public:
    // Globals get this script info and no routine, the reverse of a routine's variables.
    explicit TatScriptInfo(TatScript *script) : FRoutines(this), FGlobals(nullptr, this), FScript(script) {}
    TatScriptInfo(const TatScriptInfo &) = delete;
    TatScriptInfo &operator=(const TatScriptInfo &) = delete;

    // Published
    TatRoutinesInfo &Routines() { return FRoutines; }
    const TatRoutinesInfo &Routines() const { return FRoutines; }
    TatVariablesInfo &Globals() { return FGlobals; }
    const TatVariablesInfo &Globals() const { return FGlobals; }
    UString MainRoutineName() const;
    // Only the routine found is kept, not the name, so the routine must already be declared when
    // the name is set.
    void SetMainRoutineName(const UString &name) { FMainRoutine = RoutineByName(name); }
    const UString &ScriptClassName() const { return FScriptClassName; }
    void SetScriptClassName(const UString &v) { FScriptClassName = v; }
    const UString &FormResource() const { return FFormResource; }
    void SetFormResource(const UString &v) { FFormResource = v; }
    TatScriptBehavior Behavior() const { return FBehavior; }
    void SetBehavior(TatScriptBehavior v) { FBehavior = v; }
    const UString &UnitName() const { return FUnitName; }
    void SetUnitName(const UString &v) { FUnitName = v; }

    // Public
    int CodeSize() const { return FCodeSize; }
    void SetCodeSize(int v) { FCodeSize = v; }
    TatScript *Script() const { return FScript; }
    TatRoutineInfo *MainRoutine() const { return FMainRoutine; }
    void SetMainRoutine(TatRoutineInfo *r) { FMainRoutine = r; }
    // Behavior holds one value, so a script is at most one of form or class; sbNormal makes both
    // false.
    bool IsForm() const { return FBehavior == sbForm; }
    bool IsClass() const { return FBehavior == sbClass; }

    void Clear();
    TatRoutineInfo *RoutineByName(UStringView name) const;
    TatRoutineInfo *DeclareRoutine(const UString &name, TSimplifiedCode *declInst, bool isFunction);
    // Copies of the routines and globals of another script's information (a debug script
    // compiled against a running one).
    void CopyRoutinesAndGlobals(const TatScriptInfo &src);
    // Appends a global (the script object checks for redeclaration first).
    TatVariableInfo *DeclareGlobal(const UString &name, int sourcePos, int argIndex, TatArgumentModifier modifier);

private:
    // Owns every routine; FMainRoutine points into it.
    TatRoutinesInfo FRoutines;
    int FCodeSize = 0;
    TatVariablesInfo FGlobals;
    TatScript *FScript;
    // Not owning: it must not be used after the routine it points to is removed from FRoutines.
    TatRoutineInfo *FMainRoutine = nullptr;
    UString FScriptClassName;
    UString FFormResource;
    TatScriptBehavior FBehavior = sbNormal;
    UString FUnitName;
};

} // namespace tarn
