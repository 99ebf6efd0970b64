#pragma once
// The script object: the compiled instruction list with the code-generation operations the
// compiler uses (labels, element stacks, store emission), its symbol information and the
// machines that run it. Source handling, compiling and the code stream extend this class.
#include "codec/ustring.h"
#include "engine/runtime/code_storage.h"
#include "engine/runtime/instruction.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/variant.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

class TatScripterLink;
class TatVirtualMachine;

// Where a host member sits in the registry, for the member-reference encoding.
struct TatMemberLocation {
    int MemberIndex = 0; // position among its class's properties or methods
    int ClassIndex = 0;  // position of the class in the registry
    UString ClassName;
};

// A pending reference to a label that is not yet defined.
struct TAddress {
    std::intptr_t Address = 0;      // FCodeLine when the reference was made
    TSimplifiedCode *Code = nullptr; // the referencing instruction
    TAddress *Next = nullptr;
};

struct TLabelSpec {
    UString Name;
    std::intptr_t Address = -1; // FCodeLine at definition: the labelled instruction is Address + 1
    TAddress *FirstRef = nullptr;
    TAddress *LastRef = nullptr;
    TLabelSpec *Next = nullptr;
    // Address alone cannot tell: a label defined before the first instruction has Address -1.
    bool Defined = false;
};

enum TStackType { stPendingOperators, stIdentifierList, stContext, stTempVariables };
inline constexpr int kStackTypeCount = 4;
const char16_t *StackTypeName(TStackType t);

struct TStackElement {
    TStackElement *Previous = nullptr;
    Variant Element;
    int Index = 0; // -1 for a Null element, else the element below's Index + 1 (0 at the bottom)
};

class TatScript {
public:
    // Makes the script's machine; the scripter chooses the concrete (platform) class.
    using MachineFactory = std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)>;

    explicit TatScript(TatScripterLink *scripter = nullptr, MachineFactory machineFactory = {});
    virtual ~TatScript();
    TatScript(const TatScript &) = delete;
    TatScript &operator=(const TatScript &) = delete;

    TatScripterLink *Scripter() const { return FScripter; }
    TatVirtualMachine *VirtualMachine() const { return FVirtualMachine; }
    TatScriptInfo &ScriptInfo() { return FScriptInfo; }
    const TatScriptInfo &ScriptInfo() const { return FScriptInfo; }

    // ---- the instruction list ----------------------------------------------------------
    TSimplifiedCode *FirstInstruction() const { return FFirstInstruction; }
    TSimplifiedCode *LastInstruction() const { return FLastInstruction; }
    int CodeLine() const { return FCodeLine; }
    int CodeSize() const { return FCodeLine + 1; }

    TSimplifiedCode *AppendInstruction(TInstruction opcode);
    TSimplifiedCode *DetachLastInstruction();
    void AttachInstruction(TSimplifiedCode *instruction);

    // ---- labels ------------------------------------------------------------------------
    TLabelSpec *NewLabel(const UString &name);
    TLabelSpec *FindLabel(UStringView name) const;
    int ReferenceLabel(const UString &name);
    void DefineLabel(const UString &name);
    void ClearLabels();
    void CheckUnresolvedLabels();

    // ---- emission helpers --------------------------------------------------------------
    void EmitStoreVariable(const TatVariableInfo &variable, bool initializing);
    void EmitVarTest(int valueSlot, const UString &labelName, bool expected, const UString &text);
    TatVariableInfo *FindVariable(const UString &name);
    TatVariableInfo *DeclareVariable(const UString &name, int argIndex, int sourcePos, bool global,
                                     TatArgumentModifier modifier);
    void EncodeGetterReference(const TatMemberLocation *member, TSimplifiedCode &instruction);
    void EncodeSetterReference(const TatMemberLocation *member, TSimplifiedCode &instruction);
    void EncodeMethodReference(const TatMemberLocation *member, TSimplifiedCode &instruction);
    TatRoutineInfo *CurrentRoutine() const { return FCurrentRoutine; }
    void SetCurrentRoutine(TatRoutineInfo *r) { FCurrentRoutine = r; }

    // ---- compile-time element stacks ---------------------------------------------------
    void PushElement(TStackType stack, const Variant &value);
    void PushNullElement(TStackType stack);
    bool StackIsEmpty(TStackType stack) const { return FStack[stack] == nullptr; }
    Variant PopElement(TStackType stack);
    UString PopString(TStackType stack);
    double PopFloat(TStackType stack);
    std::int32_t PopInteger(TStackType stack);
    bool PopBoolean(TStackType stack);
    Variant PeekElement(TStackType stack);
    std::int32_t PeekInteger(TStackType stack);
    bool PeekIsNull(TStackType stack);
    TStackElement *TopElement(TStackType stack) const { return FStack[stack]; }
    void ClearStacks();

    // ---- state -------------------------------------------------------------------------
    bool Compiled() const { return FCompiled; }
    bool SilentCompiled() const { return FSilentCompiled; }
    bool SolvedAddressing() const { return FSolvedAddressing; }
    void SetSolvedAddressing(bool v) { FSolvedAddressing = v; }
    bool ExpandedDebugInfo() const { return FExpandedDebugInfo; }
    bool IsDebugScript() const { return FIsDebugScript; }
    void SetIsDebugScript(bool v) { FIsDebugScript = v; }
    bool SilentCompilation() const { return FSilentCompilation; }
    void SetSilentCompilation(bool v) { FSilentCompilation = v; }
    const UString &UnitName() const { return FUnitName; }
    void SetUnitName(const UString &v) { FUnitName = v; }

    // Frees the code, labels, stacks and symbol information and clears the machines.
    virtual void Clear();
    // Ends a compilation whose code is in place: checks labels and marks the script
    // compiled (or silently compiled); the compiler's Compile calls it last.
    void FinishCompile(bool silent);
    // Compiles when not compiled. The language descendant supplies the compiler.
    virtual void Compile();

    // ---- source and positions ----------------------------------------------------------
    std::vector<UString> &SourceCode() { return FSourceCode; }
    void SetSourceCode(std::vector<UString> lines) { FSourceCode = std::move(lines); }
    // The lines as one text, each line ended by CR LF.
    UString SourceText() const;
    // The parser's scanning position while compiling (the compiler overrides it).
    virtual int ScanningPosition() const { return 0; }
    void GetRowColFromSource(int pos, int &row, int &col) const;
    // Turns every vDebugInfo from a character position into packed line and column.
    void ExpandDebugInfo(bool requiresCompilation);
    void InstructionRowCol(const TSimplifiedCode &instruction, int &row, int &col) const;
    UString SourcePositionText(std::uint32_t position) const;

    // ---- failures ----------------------------------------------------------------------
    [[noreturn]] void RuntimeError(const UString &msg);
    // Reported at the row and column of the character position (nothing when silent).
    void CompileError(const UString &msg, int sourcePos);
    void CompileErrorAt(const UString &msg, int row, int col);

protected:
    void RequireMachine() const;

    TatScripterLink *FScripter;
    std::vector<std::unique_ptr<TatVirtualMachine>> FVirtualMachines;
    TatVirtualMachine *FVirtualMachine = nullptr;
    TStackElement *FStack[kStackTypeCount] = {};
    int FCodeLine = -1;
    TLabelSpec *FFirstLabelSpec = nullptr;
    TLabelSpec *FLastLabelSpec = nullptr;
    TatRoutineInfo *FCurrentRoutine = nullptr;
    bool FIsDebugScript = false;
    TatRoutineInfo *FDebugScriptMainRoutine = nullptr;
    std::vector<UString> FSourceCode;
    TSimplifiedCode *FFirstInstruction = nullptr;
    TSimplifiedCode *FLastInstruction = nullptr;
    TatScriptInfo FScriptInfo;
    bool FCompiled = false;
    bool FSilentCompiled = false;
    bool FSolvedAddressing = false;
    bool FExpandedDebugInfo = false;
    int FCounterInit = 0;
    bool FSilentCompilation = false;
    UString FUnitName;
    bool FCompiling = false;
    bool FClearingScript = false;

private:
    void FreeStacks();
    TatCodeStorage FCode;
    // The record before the last, so that detaching the last needs no walk of the list.
    TSimplifiedCode *FBeforeLast = nullptr;
    // FindLabel by upper-cased name; the first label of a name wins, as in a list walk.
    std::unordered_map<UString, TLabelSpec *> FLabelIndex;
};

} // namespace tarn
