/*
 * Compiler-side state of one script. It holds a singly linked instruction list, labels whose
 * forward references are patched once the label is defined, and element stacks used while
 * compiling. It also tracks the source lines, the libraries it registered with scripters, and the
 * base and derived scripts that share breakpoints. RunCompile clears everything, checks syntax and
 * generates code; FinishCompile then resolves leftover labels and records whether the code may be
 * kept. SetSourceCode and SetSourceText reuse that code instead of clearing when the same source
 * comes back and the scripter's compile stamp is unchanged. ExpandDebugInfo later turns each
 * instruction's character position into a packed line and column.
 */
#include "engine/runtime/script.h"

#include "engine/parser/source_positions.h"
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>
#include <cstring>

namespace tarn {

// Gives the name used in empty-stack error messages; a value outside the enum gives an empty
// string.
const char16_t *StackTypeName(TStackType t)
{
    switch (t) {
    case stPendingOperators: return u"stPendingOperators";
    case stIdentifierList: return u"stIdentifierList";
    case stContext: return u"stContext";
    case stTempVariables: return u"stTempVariables";
    }
    return u"";
}

namespace {
// Whether the text splits (as SetSourceText splits it) into exactly these lines.
bool splitsInto(UStringView text, const std::vector<UString> &lines)
{
    // For example, "a\r\nb" matches {"a", "b"}: the CR ends "a", the LF is skipped, and "b" is
    // checked after the loop. A trailing break adds no empty line, so "a\n" matches {"a"} only.
    size_t start = 0, line = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        // The text has more lines than given, or this line differs.
        if (line == lines.size() || text.substr(start, i - start) != lines[line])
            return false;
        ++line;
        // CR LF counts as one break; a lone CR or LF also ends a line, so "a\n\nb" has an empty
        // middle line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        if (line == lines.size() || text.substr(start) != lines[line])
            return false;
        ++line;
    }
    // The text has fewer lines than given.
    return line == lines.size();
}
} // namespace

// Without a factory the script has no machine, and RequireMachine refuses Clear and compiling.
TatScript::TatScript(TatScripterLink *scripter, MachineFactory machineFactory)
    : FScripter(scripter), FScriptInfo(this), FBreaks(std::make_unique<TatScriptBreaks>(*this))
{
    if (machineFactory) {
        FVirtualMachines.push_back(machineFactory(*this));
        FVirtualMachine = FVirtualMachines.front().get();
    }
    if (FScripter)
        FObjects = FScripter->CreateScriptObjects(*this);
}

TatScript::~TatScript()
{
    // Line breaks restore the records they changed, here and in derived scripts.
    FBreaks.reset();
    // Detaching from the base removes this script from the base's derived list and reapplies the
    // base's breakpoints.
    SetOriginalScript(nullptr);
    // Derived scripts outlive this one; clearing their pointer keeps them from reaching it
    // afterwards.
    for (TatScript *derived : FDerivedScripts)
        derived->FOriginalScript = nullptr;
    FDerivedScripts.clear();
    if (FScripter)
        FScripter->ScriptDestroying(*this);
    if (OnDestroy)
        OnDestroy(*this);
    try {
        UnloadDLL();
        UnregisterLibraries();
    } catch (...) {
        // A scripter that fails to drop a library must not turn destruction into a crash.
    }
    // Machines first: their slots may hold references into nothing else, but Clear of a
    // machine reads the script.
    FVirtualMachines.clear();
    FVirtualMachine = nullptr;
    ClearLabels();
    FreeStacks();
    FObjects.reset();
}

// ---------------------------------------------------------------------------------------
// Instruction list

TSimplifiedCode *TatScript::AppendInstruction(TInstruction opcode)
{
    // FCodeLine is the index of the last instruction; Clear sets it to -1, so the first
    // instruction gets index 0.
    ++FCodeLine;
    TSimplifiedCode *rec = FCode.Allocate(opcode);
    FBeforeLast = FLastInstruction;
    if (FLastInstruction)
        FLastInstruction->Next = rec;
    else
        FFirstInstruction = rec;
    FLastInstruction = rec;
    return rec;
}

TSimplifiedCode *TatScript::DetachLastInstruction()
{
    // Detaching needs at least two instructions, so the list never becomes headless.
    if (!FFirstInstruction || FFirstInstruction == FLastInstruction)
        throw EatInternalError(u"Cannot detach the only instruction of a script");
    TSimplifiedCode *last = FLastInstruction;
    TSimplifiedCode *prev = FBeforeLast;
    // FBeforeLast is null after a detach, so the predecessor is then found by walking from the
    // head.
    if (!prev || prev->Next != last) {
        prev = FFirstInstruction;
        while (prev->Next != last)
            prev = prev->Next;
    }
    prev->Next = nullptr;
    FLastInstruction = prev;
    // The new predecessor of the last instruction is unknown, so the next detach walks.
    FBeforeLast = nullptr;
    --FCodeLine;
    return last;
}

void TatScript::AttachInstruction(TSimplifiedCode *instruction)
{
    ++FCodeLine;
    // Cleared so a re-attached record does not carry its old successors along.
    instruction->Next = nullptr;
    FBeforeLast = FLastInstruction;
    if (FLastInstruction)
        FLastInstruction->Next = instruction;
    else
        FFirstInstruction = instruction;
    FLastInstruction = instruction;
}

// ---------------------------------------------------------------------------------------
// Labels

TLabelSpec *TatScript::NewLabel(const UString &name)
{
    // Labels are owned by this list and freed only by ClearLabels.
    auto *label = new TLabelSpec;
    label->Name = name;
    if (FLastLabelSpec)
        FLastLabelSpec->Next = label;
    else
        FFirstLabelSpec = label;
    FLastLabelSpec = label;
    FLabelIndex.emplace(UpperCaseAscii(name), label); // keeps an earlier label of that name
    return label;
}

TLabelSpec *TatScript::FindLabel(UStringView name) const
{
    auto it = FLabelIndex.find(UpperCaseAscii(name));
    return it == FLabelIndex.end() ? nullptr : it->second;
}

// Patches FLastInstruction, so the jump must already be appended. Defined labels store Address +
// 1: after instructions 0..9, FCodeLine is 9 and the jump gets 10, the index of the next
// instruction. An undefined label records the reference and returns 0.
int TatScript::ReferenceLabel(const UString &name)
{
    TLabelSpec *label = FindLabel(name);
    if (!label)
        label = NewLabel(name);
    if (label->Defined) {
        FLastInstruction->vInteger = std::int32_t(label->Address + 1);
        return FLastInstruction->vInteger;
    }
    auto *ref = new TAddress;
    ref->Address = FCodeLine;
    ref->Code = FLastInstruction;
    if (label->LastRef)
        label->LastRef->Next = ref;
    else
        label->FirstRef = ref;
    label->LastRef = ref;
    return 0;
}

void TatScript::DefineLabel(const UString &name)
{
    TLabelSpec *label = FindLabel(name);
    if (!label)
        label = NewLabel(name);
    // Defining a name again moves its address for later references only; references already
    // patched keep the old target.
    label->Address = FCodeLine;
    label->Defined = true;
    for (TAddress *ref = label->FirstRef; ref;) {
        ref->Code->vInteger = std::int32_t(label->Address + 1);
        TAddress *next = ref->Next;
        delete ref;
        ref = next;
    }
    label->FirstRef = label->LastRef = nullptr;
}

void TatScript::ClearLabels()
{
    for (TLabelSpec *label = FFirstLabelSpec; label;) {
        for (TAddress *ref = label->FirstRef; ref;) {
            TAddress *next = ref->Next;
            delete ref;
            ref = next;
        }
        TLabelSpec *next = label->Next;
        delete label;
        label = next;
    }
    FFirstLabelSpec = FLastLabelSpec = nullptr;
    FLabelIndex.clear();
}

// Leaves labels that were referenced but never defined.
void TatScript::CheckUnresolvedLabels()
{
    for (TLabelSpec *label = FFirstLabelSpec; label; label = label->Next) {
        if (!label->FirstRef)
            continue;
        // A watch script calls routines of the script it watches: their entries live in that
        // script's list, so the call keeps a direct pointer instead of an index.
        TatRoutineInfo *routine = FIsDebugScript ? FScriptInfo.RoutineByName(label->Name) : nullptr;
        if (routine && routine->DeclarationInstruction()) {
            for (TAddress *ref = label->FirstRef; ref;) {
                // -1 marks a call through vPointer2 rather than an instruction index.
                ref->Code->vInteger = -1;
                ref->Code->vPointer2 = routine->DeclarationInstruction();
                TAddress *next = ref->Next;
                delete ref;
                ref = next;
            }
            label->FirstRef = label->LastRef = nullptr;
            continue;
        }
        // Reported at the first reference. In silent compilation CompileError returns, so the loop
        // goes on and the references stay pending.
        CompileError(FormatMessage(u"Unknown method ou subroutine: '%s'", {label->Name}),
                     int(label->FirstRef->Code->vDebugInfo));
    }
}

// ---------------------------------------------------------------------------------------
// Emission

void TatScript::EmitStoreVariable(const TatVariableInfo &variable, bool initializing)
{
    if (variable.Modifier() == moConst && !initializing)
        CompileError(FormatMessage(u"Cannot assign a value to constant '%s'", {variable.VarName()}), ScanningPosition());

    // The pending store is fused into a push when one is last, so no extra instruction is emitted.
    const std::int32_t slot = variable.VarIndex();
    if (variable.Global()) {
        if (variable.Modifier() == moVar) {
            CompileError(FormatMessage(u"Internal error: Trying to generate StoreGlobalVarRef(%s)", {variable.VarName()}),
                         ScanningPosition());
            return;
        }
        TSimplifiedCode *c = AppendInstruction(inStoreGlobalVar);
        c->vInteger = slot;
        c->vString = variable.VarName();
        c->vDebugInfo = std::uint32_t(ScanningPosition());
        return;
    }

    const bool byRef = variable.Modifier() == moVar;
    TSimplifiedCode *last = FLastInstruction;
    // The fused record keeps the push's vDebugInfo. With no instructions at all, the default case
    // appends a plain store.
    switch (last ? last->OpCode : inStoreVar) {
    case inPushInteger:
        last->OpCode = byRef ? inStoreVarRefInteger : inStoreVarInteger;
        last->vInteger = slot;
        last->vString = variable.VarName();
        return;
    case inPushDouble:
        last->OpCode = byRef ? inStoreVarRefDouble : inStoreVarDouble;
        last->vInteger = slot;
        last->vString = variable.VarName();
        return;
    case inPushString:
        last->OpCode = byRef ? inStoreVarRefString : inStoreVarString;
        last->vInteger = slot;
        // vString becomes the value followed by the name, split at vInteger3: pushing "ab" then
        // storing to x gives "abx" with 2.
        last->vInteger3 = std::int32_t(last->vString.size());
        last->vString += variable.VarName();
        return;
    case inPushConst:
        last->OpCode = byRef ? inStoreVarRefConst : inStoreVarConst;
        last->vInteger = slot;
        last->vInteger3 = std::int32_t(last->vString.size());
        last->vString += variable.VarName();
        return;
    case inPushVar:
        last->OpCode = byRef ? inCopyVarRef : inCopyVar;
        // The source slot stays in vInteger and the destination goes into vInteger2.
        last->vInteger2 = slot;
        last->vInteger3 = std::int32_t(last->vString.size());
        last->vString += variable.VarName();
        return;
    default: {
        TSimplifiedCode *c = AppendInstruction(byRef ? inStoreVarRef : inStoreVar);
        c->vInteger = slot;
        c->vString = variable.VarName();
        c->vDebugInfo = std::uint32_t(ScanningPosition());
        return;
    }
    }
}

void TatScript::EmitVarTest(int valueSlot, const UString &labelName, bool expected, const UString &text)
{
    TSimplifiedCode *c = AppendInstruction(inVarTest);
    // ReferenceLabel patches the record just appended, so its vInteger is the jump target or 0
    // until the label is defined.
    ReferenceLabel(labelName);
    c->vByte = expected ? 1 : 0;
    c->vInteger2 = valueSlot;
    c->vString = text;
    c->vDebugInfo = std::uint32_t(ScanningPosition());
}

TatVariableInfo *TatScript::FindVariable(const UString &name)
{
    if (FCurrentRoutine)
        if (TatVariableInfo *v = FCurrentRoutine->VariableByName(name))
            return v;
    if (TatVariableInfo *g = FScriptInfo.Globals().FindByName(name))
        return g;
    const bool explicitVars = FScripter && FScripter->OptionExplicit();
    // An unknown name is declared implicitly unless Option Explicit is on; silent compilation
    // always declares it.
    if (!explicitVars || FSilentCompilation)
        return DeclareVariable(name, -1, -1, false, moNone);
    CompileError(FormatMessage(u"Undeclared variable '%s'", {name}), ScanningPosition());
    return nullptr;
}

TatVariableInfo *TatScript::DeclareVariable(const UString &name, int argIndex, int sourcePos, bool global,
                                            TatArgumentModifier modifier)
{
    // -1 stands for the current scanning position.
    if (sourcePos == -1)
        sourcePos = ScanningPosition();
    if (global || !FCurrentRoutine) {
        // In silent compilation the error returns, and the duplicate is declared anyway.
        if (FScriptInfo.Globals().FindByName(name))
            CompileError(FormatMessage(u"Redeclaration of global identifier '%s'", {name}), sourcePos);
        return FScriptInfo.DeclareGlobal(name, sourcePos, argIndex, modifier);
    }
    if (FCurrentRoutine->VariableByName(name))
        CompileError(FormatMessage(u"Redeclaration of identifier '%s'", {name}), sourcePos);
    return FCurrentRoutine->DeclareVariable(name, sourcePos, argIndex, modifier);
}

namespace {
void encodeReference(const TatMemberLocation *member, TSimplifiedCode &c, int kind)
{
    // vInt64 is zeroed first; without a member, only the kind is written.
    c.vInt64 = 0;
    if (member) {
        c.vSave2() = EncodeMemberReference(member->MemberIndex, member->ClassIndex, kind);
        c.vString2 = member->ClassName;
    } else {
        c.vSave2() = kind;
    }
}
} // namespace

void TatScript::EncodeGetterReference(const TatMemberLocation *member, TSimplifiedCode &instruction)
{
    encodeReference(member, instruction, mkGetter);
}
void TatScript::EncodeSetterReference(const TatMemberLocation *member, TSimplifiedCode &instruction)
{
    encodeReference(member, instruction, mkSetter);
}
void TatScript::EncodeMethodReference(const TatMemberLocation *member, TSimplifiedCode &instruction)
{
    encodeReference(member, instruction, mkMethod);
}

// ---------------------------------------------------------------------------------------
// Element stacks

void TatScript::PushElement(TStackType stack, const Variant &value)
{
    auto *e = new TStackElement;
    e->Previous = FStack[stack];
    e->Element = value;
    // Null elements get -1, and others one more than the element below; a null below yields 0.
    // Pushing 5, 7, null, 3 gives 0, 1, -1, 0.
    e->Index = value.isNull() ? -1 : (e->Previous ? e->Previous->Index + 1 : 0);
    FStack[stack] = e;
}

void TatScript::PushNullElement(TStackType stack)
{
    PushElement(stack, Variant::null());
}

Variant TatScript::PopElement(TStackType stack)
{
    TStackElement *e = FStack[stack];
    if (!e)
        RuntimeError(UString(u"Empty stack when trying to pop element ") + StackTypeName(stack));
    FStack[stack] = e->Previous;
    Variant v = std::move(e->Element);
    delete e;
    return v;
}

UString TatScript::PopString(TStackType stack) { return PopElement(stack).toUString(); }
double TatScript::PopFloat(TStackType stack) { return PopElement(stack).toDouble(); }
std::int32_t TatScript::PopInteger(TStackType stack) { return PopElement(stack).toInteger(); }
bool TatScript::PopBoolean(TStackType stack) { return PopElement(stack).toBoolean(); }

Variant TatScript::PeekElement(TStackType stack)
{
    TStackElement *e = FStack[stack];
    // Uses the same message as PopElement.
    if (!e)
        RuntimeError(UString(u"Empty stack when trying to pop element ") + StackTypeName(stack));
    return e->Element;
}

std::int32_t TatScript::PeekInteger(TStackType stack) { return PeekElement(stack).toInteger(); }
bool TatScript::PeekIsNull(TStackType stack) { return PeekElement(stack).isNull(); }

void TatScript::ClearStacks()
{
    // Pops through PopElement one element at a time, unlike FreeStacks, which deletes the chains
    // directly.
    for (int s = 0; s < kStackTypeCount; ++s)
        while (!StackIsEmpty(TStackType(s)))
            PopElement(TStackType(s));
}

void TatScript::FreeStacks()
{
    for (auto &top : FStack)
        while (top) {
            TStackElement *prev = top->Previous;
            delete top;
            top = prev;
        }
}

// ---------------------------------------------------------------------------------------
// State

void TatScript::RequireMachine() const
{
    if (!FVirtualMachine)
        throw EatInternalError(u"Virtual Machine class not specified. Please add unit \"ScripterInit\" to the uses "
                               u"clause of your application");
}

void TatScript::Clear()
{
    RequireMachine();
    // A Clear reached again during clearing, for example through unregistering libraries, returns
    // at once.
    if (FClearingScript)
        return;
    struct Guard {
        bool &flag;
        explicit Guard(bool &f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(FClearingScript);
    if (FVirtualMachine->Running())
        throw EatScripterFatal(u"Cannot clear script while script is running.");
    // RunCompile sets FCompiling before calling Clear, so a recompile keeps the scripter's
    // bindings.
    if (FScripter && !FCompiling)
        FScripter->ReleaseScriptBindings(*this);
    UnloadDLL();
    UnregisterLibraries();
    if (!FIsDebugScript)
        FScriptInfo.Clear();
    // Only the first machine is kept; machines added later are dropped.
    FVirtualMachines.resize(1);
    FVirtualMachine = FVirtualMachines.front().get();
    FVirtualMachine->Clear();
    ClearLabels();
    FreeStacks();
    FCode.Clear();
    FFirstInstruction = FLastInstruction = FBeforeLast = nullptr;
    FCodeLine = -1;
    FCompiled = FSilentCompiled = FSolvedAddressing = FExpandedDebugInfo = false;
    FCodeKeepable = false;
    FCurrentRoutine = nullptr;
    FUsedUnits.Clear();
    FFileName.clear();
}

void TatScript::UnloadDLL()
{
    if (!FLoadedDLL)
        return;
    FLoadedDLL = false;
    if (FScripter)
        FScripter->UnloadExternalRoutines(*this);
}

void TatScript::FinishCompile(bool silent)
{
    CheckUnresolvedLabels();
    // A silent compile sets FSilentCompiled but not FCompiled, and returns before the stream, the
    // notification and the keep stamp.
    FCompiled = !silent;
    FSilentCompiled = true;
    FScriptInfo.SetCodeSize(FCodeLine + 1);
    FScriptInfo.SetUnitName(FUnitName);
    if (silent)
        return;
    WriteCodeStream();
    if (FScripter)
        FScripter->ScriptCompiled(*this);
    // Stamped last: compiling may itself register classes (implicit classes, used units).
    // A debug script compiles against a paused frame, which no stamp describes.
    FCodeKeepable = FScripter && !FIsDebugScript && FScripter->CompileStamp(FCompiledStamp);
    if (FCodeKeepable) {
        FCompiledSource = FSourceCode;
        // The given text is kept if it yields these lines; otherwise text is rebuilt with CRLF
        // breaks.
        FCompiledText = splitsInto(FGivenText, FSourceCode) ? FGivenText : SourceText();
    }
}

void TatScript::Compile() { RunCompile(false); }
void TatScript::SilentCompile() { RunCompile(true); }

void TatScript::RunCompile(bool silent)
{
    RequireMachine();
    // Both flags are reset even when compiling throws.
    struct Reset {
        TatScript &s;
        ~Reset()
        {
            s.FCompiling = false;
            s.FSilentCompilation = false;
        }
    } reset{*this};
    FSilentCompilation = silent;
    FCompiling = true;
    if (FVirtualMachine->Running())
        throw EatScripterFatal(u"Cannot compile script while script is running.");
    ++FCompileCount;
    if (FScripter)
        FScripter->BeforeCompile(*this);
    Clear();
    int errorPos = 0;
    // A silent compile's syntax error returns from CompileError, and FinishCompile still runs on
    // whatever code exists.
    if (!CheckSyntax(errorPos))
        CompileError(u"Syntax error", errorPos - 1);
    else
        GenerateCode();
    FinishCompile(silent);
}

void TatScript::SetCompiled(bool value)
{
    if (value == FCompiled)
        return;
    if (value)
        Compile();
    else
        Clear();
}

// ---------------------------------------------------------------------------------------
// Source

void TatScript::SetSourceCode(std::vector<UString> lines)
{
    // The new lines are taken only once the change is accepted, so a refused change leaves
    // the old source in place with nothing to undo.
    if (FVirtualMachine && FVirtualMachine->Running())
        throw EatScripterFatal(u"Cannot change script source code while script is running.");
    // On keep, the compiled code, symbols and stream remain as they are; only the state that Clear
    // would reset is reset.
    if (CanKeepCode(&lines, {})) {
        KeepCode();
    } else {
        FSourceCode = std::move(lines);
        FCodeStream.clear();
        if (FVirtualMachine)
            Clear();
    }
    if (FScripter && !FIsDebugScript)
        FScripter->ScriptSourceChanged(*this);
}


bool TatScript::CanKeepCode(const std::vector<UString> *lines, UStringView text) const
{
    // Scripts that registered libraries, external routines, classes or forms, or that share
    // machines or breakpoints with other scripts, undo all that in Clear: they recompile.
    if (!FCodeKeepable || !FCompiled || !FVirtualMachine || FVirtualMachines.size() != 1 || FLoadedDLL ||
        !FLibraries.empty() || FScriptInfo.Behavior() != sbNormal || FOriginalScript || !FDerivedScripts.empty())
        return false;
    if (lines) {
        if (*lines != FCompiledSource)
            return false;
    } else if (text.size() != FCompiledText.size() ||
               std::memcmp(text.data(), FCompiledText.data(), text.size() * sizeof(char16_t)) != 0) {
        if (!splitsInto(text, FCompiledSource))
            return false;
    }
    // Code is kept only when the scripter can still produce a stamp and that stamp equals the one
    // taken at compile time.
    return FScripter->CompileStamp(FStampNow) && FStampNow == FCompiledStamp;
}

void TatScript::KeepCode()
{
    // What Clear leaves of a script that is compiled again at once: no event bindings, no
    // file name, and a machine as new (globals not initialized, no breakpoints, all slots
    // Null). The code, its symbol information and its stream are what compiling would give.
    if (FScripter)
        FScripter->ReleaseScriptBindings(*this);
    FVirtualMachine->Clear();
    FFileName.clear();
    // Lines edited in place since compiling are replaced by the compiled ones.
    FSourceCode = FCompiledSource; // equal unless edited in place; assigned into its own storage
}

void TatScript::SetSourceText(UStringView text)
{
    if (FVirtualMachine && FVirtualMachine->Running())
        throw EatScripterFatal(u"Cannot change script source code while script is running.");
    if (CanKeepCode(nullptr, text)) {
        KeepCode();
        // The keep path leaves FGivenText and FCompiledText unchanged.
        if (FScripter && !FIsDebugScript)
            FScripter->ScriptSourceChanged(*this);
        return;
    }
    std::vector<UString> lines;
    size_t start = 0;
    // Splits exactly as splitsInto expects, so the two stay consistent.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    SetSourceCode(std::move(lines));
    // Set only after SetSourceCode returns, so a refused change keeps the old text.
    FGivenText = text;
}

// ---------------------------------------------------------------------------------------
// Units, libraries, derived scripts

TatUsedUnitItem *TatUsedUnits::FindByName(UStringView name)
{
    // Case-insensitive; the first match wins.
    for (auto &u : items_)
        if (SameText(u.UnitName, name))
            return &u;
    return nullptr;
}

TatObjects &TatScript::DefInstances() const
{
    if (!FObjects)
        throw EatInternalError(u"The script has no default instances: its scripter makes none");
    return FObjects->DefInstances();
}

TatObject *TatScript::IntInstance() const
{
    return FObjects ? FObjects->IntInstance() : nullptr;
}

TatClass *TatScript::UsesObject(TObject *object, const UString &name, const UString &className)
{
    // Called only for its check: a script without objects throws here.
    DefInstances();
    return FObjects->UsesObject(object, name, className);
}

void TatScript::UnuseObject(UStringView className)
{
    if (FObjects)
        FObjects->UnuseObject(className);
}

void TatScript::AddObject(const UString &name, TObject *object)
{
    DefInstances();
    FObjects->AddObject(name, object);
}

void TatScript::RemoveObject(UStringView name)
{
    if (FObjects)
        FObjects->RemoveObject(name);
}

void TatScript::LoadLibrary(const UString &libraryName, bool isDefault)
{
    if (!FScripter)
        throw EatRuntimeError(FormatMessage(u"Library '%s' cannot be loaded: the script has no scripter", {libraryName}));
    FScripter->LoadUnitLibrary(*this, libraryName, isDefault, FSilentCompilation);
}

void TatScript::SelfRegisterAsLibrary(const UString &name)
{
    if (!FScripter)
        throw EatRuntimeError(FormatMessage(u"Script cannot be registered as library '%s': it has no scripter", {name}));
    SelfRegisterAsLibrary(*FScripter, name);
}

void TatScript::SelfRegisterAsLibrary(TatScripterLink &scripter, const UString &name)
{
    if (!FCompiled)
        Compile();
    FUnitName = name;
    FScriptInfo.SetUnitName(name);
    // One registration per scripter: an earlier one is removed from the list before it is
    // unregistered, then the new one is registered.
    for (size_t i = 0; i < FLibraries.size(); ++i)
        if (FLibraries[i].Scripter == &scripter) {
            RegisteredLibrary old = FLibraries[i];
            FLibraries.erase(FLibraries.begin() + std::ptrdiff_t(i));
            scripter.UnregisterScriptLibrary(*this, old.Library);
            break;
        }
    void *library = scripter.RegisterScriptLibrary(*this, name);
    FLibraries.push_back({&scripter, library, name});
}

void TatScript::SelfUnregisterAsLibrary(TatScripterLink &scripter, const UString &name)
{
    for (size_t i = 0; i < FLibraries.size(); ++i)
        if (FLibraries[i].Scripter == &scripter && (name.empty() || SameText(FLibraries[i].Name, name))) {
            RegisteredLibrary old = FLibraries[i];
            FLibraries.erase(FLibraries.begin() + std::ptrdiff_t(i));
            scripter.UnregisterScriptLibrary(*this, old.Library);
            return;
        }
}

bool TatScript::IsRegisteredAsLibrary(const TatScripterLink &scripter) const
{
    for (const auto &l : FLibraries)
        if (l.Scripter == &scripter)
            return true;
    return false;
}

void TatScript::UnregisterLibraries()
{
    // Taken out first: unregistering may call back into the script (a library removed
    // from a scripter clears the scripts compiled against it).
    std::vector<RegisteredLibrary> libraries;
    libraries.swap(FLibraries);
    for (const auto &l : libraries)
        l.Scripter->UnregisterScriptLibrary(*this, l.Library);
}

void TatScript::SetOriginalScript(TatScript *base)
{
    if (base == FOriginalScript)
        return;
    TatScript *previous = FOriginalScript;
    if (previous) {
        auto &list = previous->FDerivedScripts;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FOriginalScript = base;
    if (base)
        base->FDerivedScripts.push_back(this);
    // The previous base's breakpoints leave this script's machine, the new base's arrive.
    if (previous)
        previous->FBreaks->ReapplyBreaks();
    if (base)
        base->FBreaks->ReapplyBreaks();
}

// ---------------------------------------------------------------------------------------
// Positions

UString TatScript::SourceText() const
{
    UString text;
    // Every line, the last included, gets CRLF: {"a", "b"} gives "a\r\nb\r\n".
    for (const auto &line : FSourceCode) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

void TatScript::GetRowColFromSource(int pos, int &row, int &col) const
{
    PositionToRowCol(FSourceCode, pos, row, col);
}

UString TatScript::WatchEvaluationSource(const UString &, const UString &) const
{
    return {};
}

void TatScript::ExpandDebugInfo(bool requiresCompilation)
{
    // Positions are already line and column, so only the breakpoints are reapplied.
    if (FExpandedDebugInfo) {
        FBreaks->ReapplyBreaks();
        return;
    }
    RequireMachine();
    if (requiresCompilation) {
        if (!FCompiled)
            Compile();
        if (!FSolvedAddressing)
            FVirtualMachine->SolveAbsoluteAddressing();
    }
    const UString text = SourceText();
    const long long length = static_cast<long long>(text.size());
    long long position = 1;
    int line = 1, col = 1;
    auto isLineFeed = [&](long long p) { return p > 0 && p < length && text[size_t(p - 1)] == u'\n'; };
    for (TSimplifiedCode *c = FFirstInstruction; c; c = c->Next) {
        const long long target = c->vDebugInfo;
        while (position < target) {
            if (isLineFeed(position)) {
                ++line;
                col = 1;
            } else {
                ++col;
            }
            ++position;
        }
        // Stepping back is the exact inverse of stepping forward, so the cursor gives the same
        // line and column for a position whichever direction it came from. Deliberately so:
        // landing on a line feed by stepping back could also be given the line's length + 1,
        // but stepping forward counts the CR before it as a column too, so that column would
        // be one short and every column reached after it on that line as well ('x' of
        // "x :=\r\n  1" would get column 0 for the store that follows the value's code).
        while (position > target) {
            --position;
            if (isLineFeed(position)) {
                --line;
                long long previous = position - 1;
                while (previous > 0 && text[size_t(previous - 1)] != u'\n')
                    --previous;
                // Stepping back from 5 to 4 in "ab\r\ncd" walks previous down to 0 and gives
                // column 4, the same as stepping forward.
                col = int(position - previous);
            } else {
                --col;
            }
        }
        // From here on, vDebugInfo holds a packed line and column rather than a character
        // position.
        c->vDebugInfo = PackSourcePos(line, col);
    }
    FExpandedDebugInfo = true;
    FBreaks->ReapplyBreaks();
}

void TatScript::InstructionRowCol(const TSimplifiedCode &instruction, int &row, int &col) const
{
    if (FExpandedDebugInfo) {
        row = SourceLine(instruction.vDebugInfo);
        col = SourceCol(instruction.vDebugInfo);
    } else {
        // Before expansion, vDebugInfo still holds a character position.
        GetRowColFromSource(int(instruction.vDebugInfo), row, col);
    }
}

UString TatScript::SourcePositionText(std::uint32_t position) const
{
    int row, col;
    if (FExpandedDebugInfo) {
        row = SourceLine(position);
        col = SourceCol(position);
    } else {
        GetRowColFromSource(int(position), row, col);
    }
    // The leading ".\r\n" lets the text follow an error message directly.
    return u".\r\nSource position: " + IntToUStr(row) + u"," + IntToUStr(col);
}

void TatScript::RuntimeError(const UString &msg)
{
    // The scripter hears of the error before it is raised.
    if (FScripter)
        FScripter->ReportRuntimeError(msg, *this);
    RaiseRuntimeError(msg, *this);
}

void TatScript::CompileError(const UString &msg, int sourcePos)
{
    // Silent compilation discards errors, so callers go on past them.
    if (FSilentCompilation)
        return;
    int row, col;
    GetRowColFromSource(sourcePos, row, col);
    CompileErrorAt(msg, row, col);
}

void TatScript::CompileErrorAt(const UString &msg, int row, int col)
{
    if (FSilentCompilation)
        return;
    if (FScripter)
        FScripter->ReportCompileError(msg, row, col, *this);
    RaiseCompileError(msg, row, col);
}

} // namespace tarn
