/*
 * Keeps the symbol information of a compiled script: its routines with their arguments and locals,
 * its global variables and the implicit class references its loaded code needs. Name lookups
 * compare ASCII letters without case. Declared type names become system type codes or registry
 * classes through the scripter reached from the owning script, so they resolve to nothing when no
 * script or scripter is attached. A variable's value lives in the slots of the script's current
 * machine, which must be running the variable's routine. Variable copies made through Assign carry
 * only the declaration; the receiving collection's Add sets the owner links.
 */
#include "engine/runtime/script_info.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <string_view>
#include <utility>

namespace tarn {

namespace {

// Only A to Z are folded; every other character, non-ASCII letters included, compares as it is.
constexpr char16_t lowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
constexpr char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

struct TypeCode {
    std::u16string_view name;
    int code;
};
// Several names share one code (pchar and pwidechar both give 10); the lookup stops at the first
// match, so each name yields exactly one code.
constexpr TypeCode kSystemTypes[] = {
    {u"integer", 0},     {u"boolean", 1},     {u"char", 2},        {u"extended", 3},  {u"shortstring", 4},
    {u"pointer", 5},     {u"pansichar", 6},   {u"tobject", 7},     {u"class", 8},     {u"widechar", 9},
    {u"pchar", 10},      {u"pwidechar", 10},  {u"ansistring", 11}, {u"currency", 12}, {u"variant", 13},
    {u"interface", 14},  {u"widestring", 15}, {u"int64", 16},      {u"string", 17},   {u"longint", 100},
    {u"cardinal", 200},  {u"longword", 300},  {u"single", 400},    {u"byte", 502},    {u"shortint", 602},
    {u"word", 709},      {u"smallint", 809},  {u"double", 912},    {u"real", 1012},   {u"tdatetime", 1112},
    {u"comp", 1212},
};

// Null when the info is null, has no script, or its script has no scripter.
TatScripterLink *linkOf(const TatScriptInfo *info)
{
    return (info && info->Script()) ? info->Script()->Scripter() : nullptr;
}

} // namespace

// The length check comes first, so "Integer" equals "INTEGER" while "integer" against "integers"
// fails before any character is compared.
bool SameText(UStringView a, UStringView b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

UString UpperCaseAscii(UStringView s)
{
    UString out(s);
    for (auto &c : out)
        c = upperAscii(c);
    return out;
}

// A linear walk of the table. A name outside it gets 7, the code of the tobject entry, when it
// names a registered class, else -1. For example, a registered "TButton" gives 7 and an unknown
// "Foo" gives -1.
int SystemTypeFromName(UStringView typeName, bool namesRegisteredClass)
{
    for (const auto &t : kSystemTypes)
        if (SameText(t.name, typeName))
            return t.code;
    return namesRegisteredClass ? 7 : -1;
}

// ---------------------------------------------------------------------------------------
// Variables

UString TatVariableInfo::DeclaredClassName() const
{
    TatScripterLink *link = linkOf(ScriptInfo());
    return (FDeclaredClass && link) ? link->ClassName(FDeclaredClass) : UString();
}

// The class is looked up first because the fallback code depends on it. A name found in the table
// keeps its table code even when it also names a class, yet FDeclaredClass is still set.
void TatVariableInfo::SetTypeFromString(const UString &typeStr)
{
    FTypeDecl = typeStr;
    TatScripterLink *link = linkOf(ScriptInfo());
    FDeclaredClass = link ? link->FindClass(typeStr) : nullptr;
    FSystemType = SystemTypeFromName(FTypeDecl, FDeclaredClass != nullptr);
}

// Source position, type text and the global flag are ignored. Classes compare by pointer, so two
// declarations agree only when both resolved to the same registry class or both to none.
bool TatVariableInfo::SameDeclaration(const TatVariableInfo &other) const
{
    return SameText(FVarName, other.FVarName) && FArgIndex == other.FArgIndex && FModifier == other.FModifier &&
           FDeclaredClass == other.FDeclaredClass;
}

// A routine's collection numbers arguments and locals together, so the argument count is
// subtracted. With two arguments declared first, the arguments get -2 and -1 and the first local
// gets slot 0.
int TatVariableInfo::VarIndex() const
{
    if (FRoutine)
        return Index() - FRoutine->ArgCount();
    return Index();
}

TatScriptInfo *TatVariableInfo::ScriptInfo() const
{
    return FRoutine ? FRoutine->ScriptInfo() : FInfo;
}

void TatVariableInfo::Assign(const TatVariableInfo &src)
{
    FVarName = src.FVarName;
    FDeclarationSourcePos = src.FDeclarationSourcePos;
    FArgIndex = src.FArgIndex;
    FModifier = src.FModifier;
    FDeclaredClass = src.FDeclaredClass;
    FGlobal = src.FGlobal;
}

// Returns a reference into the machine's slot, so writes through it land in the running frame. A
// global makes sure the globals are initialized before its slot is read. A local requires the
// machine's prepare instruction to name this routine, and a different routine's frame throws.
Variant &TatVariableInfo::Value() const
{
    TatScriptInfo *info = ScriptInfo();
    TatScript *script = info ? info->Script() : nullptr;
    TatVirtualMachine *vm = script ? script->VirtualMachine() : nullptr;
    if (!vm)
        throw EatScriptInfoError(FormatMessage(u"Variable '%s' is only available while routine '%s' is running",
                                               {FVarName, FRoutine ? FRoutine->Name() : UString()}));
    if (!FRoutine) {
        vm->EnsureGlobalsInitialized();
        return vm->GlobalSlot(VarIndex());
    }
    const TSimplifiedCode *prepare = vm->PrepareInstruction();
    if (!prepare)
        throw EatScriptInfoError(FormatMessage(u"Variable '%s' is only available while routine '%s' is running",
                                               {FVarName, FRoutine->Name()}));
    if (!SameText(prepare->vString, FRoutine->Name()))
        throw EatScriptInfoError(
            FormatMessage(u"Variable '%s' of routine '%s' is not available during execution of routine '%s'",
                          {FVarName, FRoutine->Name(), prepare->vString}));
    return vm->FrameSlot(VarIndex());
}

// This pre-check runs only when a prepare instruction exists; Value then applies the full checks,
// including the one for a missing machine.
void TatVariableInfo::SetValue(const Variant &v) const
{
    TatScriptInfo *info = ScriptInfo();
    TatScript *script = info ? info->Script() : nullptr;
    TatVirtualMachine *vm = script ? script->VirtualMachine() : nullptr;
    if (FRoutine && vm && vm->PrepareInstruction() && !SameText(vm->PrepareInstruction()->vString, FRoutine->Name()))
        throw EatScriptInfoError(FormatMessage(u"Variable '%s' is not available during execution of routine '%s'",
                                               {FVarName, FRoutine->Name()}));
    Value() = v;
}

// Each new entry takes the collection's owner links; entries of a collection without a routine are
// globals.
TatVariableInfo *TatVariablesInfo::Add()
{
    TatVariableInfo *v = TatOwnedCollection::Add();
    v->FRoutine = FRoutine;
    v->FInfo = FInfo;
    v->FGlobal = FRoutine == nullptr;
    return v;
}

// Searches from the end, so when a name is declared twice the later declaration is found.
int TatVariablesInfo::IndexOf(UStringView name) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText((*this)[i]->VarName(), name))
            return i;
    return -1;
}

TatVariableInfo *TatVariablesInfo::FindByName(UStringView name) const
{
    int i = IndexOf(name);
    return i >= 0 ? (*this)[i] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Routines

UString TatRoutineInfo::ResultClassName() const
{
    TatScripterLink *link = linkOf(FScriptInfo);
    return (FResultClass && link) ? link->ClassName(FResultClass) : UString();
}

void TatRoutineInfo::SetResultClassName(const UString &name)
{
    TatScripterLink *link = linkOf(FScriptInfo);
    FResultClass = link ? link->FindClass(name) : nullptr;
}

// A non-negative argIndex counts as an argument. A by-reference modifier sets the argument's bit
// in the mask modulo 32; for example, argIndex 2 ORs in 4.
TatVariableInfo *TatRoutineInfo::DeclareVariable(const UString &name, int sourcePos, int argIndex,
                                                 TatArgumentModifier modifier)
{
    TatVariableInfo *v = FVariables.Add();
    v->FVarName = name;
    v->FDeclarationSourcePos = sourcePos;
    v->FArgIndex = argIndex;
    v->FModifier = modifier;
    if (argIndex >= 0)
        ++FArgCount;
    if (modifier == moVar)
        FByRefArgMask = std::int32_t(std::uint32_t(FByRefArgMask) | (1u << (unsigned(argIndex) & 31u)));
    return v;
}

// Copied variables go through Assign, not DeclareVariable, so FArgCount and FByRefArgMask would
// not grow. They are therefore copied directly afterwards.
void TatRoutineInfo::Assign(const TatRoutineInfo &src)
{
    FVariables.Clear();
    for (const auto &sv : src.FVariables) {
        FVariables.Add()->Assign(*sv);
    }
    FName = src.FName;
    FDeclarationInstruction = src.FDeclarationInstruction;
    FIsFunction = src.FIsFunction;
    FArgCount = src.FArgCount;
    FByRefArgMask = src.FByRefArgMask;
    FResultIndex = src.FResultIndex;
    FCallingConvention = src.FCallingConvention;
    FExternalDll = src.FExternalDll;
    FExternalName = src.FExternalName;
    FResultTypeDecl = src.FResultTypeDecl;
    FResultClass = src.FResultClass;
}

// Searches from the start, so the first routine of a repeated name wins, unlike variable lookup.
int TatRoutinesInfo::IndexOf(UStringView name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText((*this)[i]->Name(), name))
            return i;
    return -1;
}

void TatRoutinesInfo::GetNames(std::vector<UString> &names) const
{
    names.clear();
    for (const auto &r : *this)
        names.push_back(r->Name());
}

// Without a scripter this throws EatRuntimeError; otherwise the scripter prepares the routine.
void TatRoutineInfo::PrepareExternalClass()
{
    TatScript *script = FScriptInfo ? FScriptInfo->Script() : nullptr;
    TatScripterLink *link = script ? script->Scripter() : nullptr;
    if (!link)
        throw EatRuntimeError(FormatMessage(u"External routine '%s' cannot be declared: no library support", {FName}));
    link->PrepareExternalRoutine(*script, *this);
}

// ---------------------------------------------------------------------------------------
// Implicit class references

TatClassRef *TatClassRefs::Add(int classIndex, int elementIndex, int elementClassIndex, bool elementIsMethod,
                               const UString &className, const UString &elementName, const UString &elementClassName)
{
    TatClassRef *r = TatOwnedCollection::Add();
    r->FClassIndex = classIndex;
    r->FElementIndex = elementIndex;
    r->FElementClassIndex = elementClassIndex;
    r->FElementIsMethod = elementIsMethod;
    r->FClassName = className;
    r->FElementName = elementName;
    r->FElementClassName = elementClassName;
    return r;
}

// Every failure, including registry errors, is rethrown with a common prefix. Names that are
// longer than "TATINTERNALOBJECT" and begin with it resolve to this script's own internal object
// class instead of going through the near lookup. The bare name takes the registry path.
void TatClassRef::CheckLoaded()
{
    try {
        TatScripterLink *link = FScript ? FScript->Scripter() : nullptr;
        if (!link)
            throw Exception(u"No class registry");
        const UString upper = UpperCaseAscii(FElementClassName);
        TatClass *cls = nullptr;
        // Compares against the upper-cased copy, so any casing of the prefix matches.
        if (upper.size() > 17 && upper.compare(0, 17, u"TATINTERNALOBJECT") == 0) {
            cls = link->ClassByIndex(link->InternalObjectClassIndex(*FScript));
        } else {
            const int index = FindClassIndexNear(*link, FElementClassIndex, FElementClassName);
            cls = index >= 0 ? link->ClassByIndex(index) : nullptr;
        }
        if (!cls)
            throw Exception(
                FormatMessage(u"Error in loaded compiled code: Class \"%s\" not registered", {FElementClassName}));
        const int member = FElementIsMethod ? FindMethodIndexNear(*link, cls, FElementIndex, FElementName)
                                            : FindPropertyIndexNear(*link, cls, FElementIndex, FElementName);
        if (member < 0)
            throw Exception(FormatMessage(FElementIsMethod
                                              ? u"Error in loaded compiled code: Method \"%s.%s\" not registered"
                                              : u"Error in loaded compiled code: Property \"%s.%s\" not registered",
                                          {link->ClassName(cls), FElementName}));
        // Runs only after both the class and the member are found, so a failed lookup registers
        // nothing.
        link->EnsureImplicitClass(cls, member, FElementIsMethod, FClassName);
    } catch (const Exception &e) {
        throw Exception(u"Error loading implicit class reference.\r\n" + e.message());
    }
}

// ---------------------------------------------------------------------------------------
// Script info

UString TatScriptInfo::MainRoutineName() const
{
    return FMainRoutine ? FMainRoutine->Name() : UString();
}

// Both collections are emptied before copying, and the main routine is left null. It pointed into
// the routines just freed, and the copy does not set it again.
void TatScriptInfo::CopyRoutinesAndGlobals(const TatScriptInfo &src)
{
    FRoutines.Clear();
    FGlobals.Clear();
    FMainRoutine = nullptr;
    for (const auto &r : src.FRoutines)
        FRoutines.Add()->Assign(*r);
    for (const auto &g : src.FGlobals)
        FGlobals.Add()->Assign(*g);
}

void TatScriptInfo::Clear()
{
    FRoutines.Clear();
    FGlobals.Clear();
    FFormResource.clear();
    FScriptClassName.clear();
    FUnitName.clear();
    FBehavior = sbNormal;
    // The main routine pointer dangles now; the compiler sets it again before use.
    FMainRoutine = nullptr;
}

TatRoutineInfo *TatScriptInfo::RoutineByName(UStringView name) const
{
    int i = FRoutines.IndexOf(name);
    return i >= 0 ? FRoutines[i] : nullptr;
}

// Names are not checked for duplicates; a second routine of an existing name is never returned by
// RoutineByName.
TatRoutineInfo *TatScriptInfo::DeclareRoutine(const UString &name, TSimplifiedCode *declInst, bool isFunction)
{
    TatRoutineInfo *r = FRoutines.Add();
    r->SetName(name);
    r->SetDeclarationInstruction(declInst);
    r->SetIsFunction(isFunction);
    return r;
}

// Unlike DeclareVariable, a non-negative argIndex changes no argument count or mask here.
TatVariableInfo *TatScriptInfo::DeclareGlobal(const UString &name, int sourcePos, int argIndex,
                                              TatArgumentModifier modifier)
{
    TatVariableInfo *v = FGlobals.Add();
    v->FVarName = name;
    v->FDeclarationSourcePos = sourcePos;
    v->FArgIndex = argIndex;
    v->FModifier = modifier;
    v->FGlobal = true;
    return v;
}

} // namespace tarn
