#pragma once
// The script object: the compiled instruction list with the code-generation operations the
// compiler uses (labels, element stacks, store emission), its symbol information and the
// machines that run it; its source lines, the compile pipeline a language descendant hooks
// into (CheckSyntax, GenerateCode, then FinishCompile), and the compiled-code stream
// (code_stream.cpp). Entry points that run it are operations of its machine.
#include "codec/ustring.h"
#include "engine/runtime/code_storage.h"
#include "engine/runtime/instruction.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/variant.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

class TatVirtualMachine;
class TatScriptBreaks;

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

// A unit named in the script's uses clause, as the script object keeps and stores it.
struct TatUsedUnitItem {
    bool IsDefault = false;
    UString UnitName;
    bool IsScript = false; // the unit is itself a script
    int DeclSourcePos = 0; // position of the name in the uses clause
};

class TatUsedUnits {
public:
    int Count() const { return int(items_.size()); }
    TatUsedUnitItem &operator[](int i) { return items_[size_t(i)]; }
    const TatUsedUnitItem &operator[](int i) const { return items_[size_t(i)]; }
    TatUsedUnitItem &Add() { return items_.emplace_back(); }
    void Clear() { items_.clear(); }
    // Case-insensitive; none when absent.
    TatUsedUnitItem *FindByName(UStringView name);
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TatUsedUnitItem> items_;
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
    // For a debug script: the routine of the paused frame, in which its code is compiled.
    TatRoutineInfo *DebugScriptMainRoutine() const { return FDebugScriptMainRoutine; }
    void SetDebugScriptMainRoutine(TatRoutineInfo *r) { FDebugScriptMainRoutine = r; }
    // First value of the compiler's numbering counters (debug scripts keep clear of the
    // names of the script they run in).
    void SetCounterInit(int v) { FCounterInit = v; }
    // Source of a watch script assigning the expression to the variable; the language
    // descendant writes it (empty for a script without a language).
    virtual UString WatchEvaluationSource(const UString &name, const UString &expression) const;
    // Line breakpoints, kept by line number across compilations.
    TatScriptBreaks &Breaks() const { return *FBreaks; }
    bool SilentCompilation() const { return FSilentCompilation; }
    void SetSilentCompilation(bool v) { FSilentCompilation = v; }
    const UString &UnitName() const { return FUnitName; }
    void SetUnitName(const UString &v) { FUnitName = v; }

    // Frees the code, labels, stacks and symbol information and clears the machines.
    virtual void Clear();
    // Ends a compilation whose code is in place: checks labels, marks the script compiled
    // (or silently compiled) and, when compiled, writes the code stream and tells the
    // scripter. A language descendant that drives its own pipeline calls it last.
    void FinishCompile(bool silent);
    // Compile: parse (CheckSyntax), generate (GenerateCode), check labels, finish. Errors
    // are reported; SilentCompile gathers the script info without reporting errors and
    // leaves the script not compiled, so the next execution compiles again.
    virtual void Compile();
    virtual void SilentCompile();
    // Assigning True compiles, False clears; the current value does nothing.
    void SetCompiled(bool value);
    bool Compiling() const { return FCompiling; }
    // Compilations run so far, silent ones included; a source assignment that keeps the
    // compiled code does not count.
    std::uint64_t CompileCount() const { return FCompileCount; }

    // ---- compiled code stream ----------------------------------------------------------
    // Layout (little-endian, UTF-16 strings without terminator) in code_stream.cpp.
    const TBytes &CodeStream() const { return FCodeStream; }
    // Compiles when needed and copies the code stream.
    virtual void SaveCodeToStream(TBytes &out);
    void SaveCodeToStream(std::ostream &out);
    void SaveCodeToFile(const UString &fileName);
    // Replaces the script by the stored code. Any malformed input is EatInternalError
    // and leaves the script cleared.
    virtual void LoadCodeFromStream(const std::uint8_t *data, std::size_t size);
    void LoadCodeFromStream(const TBytes &data) { LoadCodeFromStream(data.data(), data.size()); }
    void LoadCodeFromStream(std::istream &in);
    void LoadCodeFromFile(const UString &fileName);

    // ---- units, libraries, derived scripts ---------------------------------------------
    TatUsedUnits &UsedUnitList() { return FUsedUnits; }
    const TatUsedUnits &UsedUnitList() const { return FUsedUnits; }
    // Asks the scripter for the library (silently during a silent compilation).
    void LoadLibrary(const UString &libraryName, bool isDefault);
    // Compiles if needed and registers the script as a library of its scripter.
    void SelfRegisterAsLibrary(const UString &name);
    void SelfRegisterAsLibrary(TatScripterLink &scripter, const UString &name);
    // Removes the first library registered with that scripter under the name (any name
    // when empty).
    void SelfUnregisterAsLibrary(TatScripterLink &scripter, const UString &name);
    bool IsRegisteredAsLibrary(const TatScripterLink &scripter) const;
    TatScript *OriginalScript() const { return FOriginalScript; }
    void SetOriginalScript(TatScript *base);
    const std::vector<TatScript *> &DerivedScripts() const { return FDerivedScripts; }
    // The script declared external routines (methods of the hidden "_DLL_" library).
    bool LoadedDLL() const { return FLoadedDLL; }
    void SetLoadedDLL(bool v) { FLoadedDLL = v; }
    // ---- objects of this script ----------------------------------------------------------
    // Its default instances, the first being its internal object (class "TatInternalObject"
    // followed by the object's address); made by the scripter with the script. A script
    // whose scripter makes none has none, and these report it as EatInternalError.
    bool HasDefInstances() const { return FObjects != nullptr; }
    TatObjects &DefInstances() const;
    TatObject *IntInstance() const;
    // Adds a default instance and returns its registry class.
    TatClass *UsesObject(TObject *object, const UString &name = {}, const UString &className = {});
    void UnuseObject(UStringView className);
    // A read-only object property of the internal object, seen by this script alone.
    void AddObject(const UString &name, TObject *object);
    void RemoveObject(UStringView name);
    const UString &FileName() const { return FFileName; }
    void SetFileName(const UString &v) { FFileName = v; }
    // The description of a form script supplied by the host; when set, the {$FORM} file
    // is not read.
    const UString &DesignFormResource() const { return FDesignFormResource; }
    void SetDesignFormResource(const UString &v) { FDesignFormResource = v; }
    std::function<void(TatScript &)> OnDestroy;

    // ---- source and positions ----------------------------------------------------------
    // Direct access to the lines; edits made through it bypass the change handling, so
    // hosts assign through SetSourceCode / SetSourceText.
    std::vector<UString> &SourceCode() { return FSourceCode; }
    // A change while the machine runs is refused (EatScripterFatal) and the old lines stay;
    // otherwise the script is cleared and the scripter told. Lines equal to those of the
    // last compilation, with nothing else the compiler reads changed since, keep the
    // compiled code: the machine is cleared as for a new compilation (globals start anew,
    // breakpoints are put back at the next run), so every run behaves as after compiling.
    void SetSourceCode(std::vector<UString> lines);
    // The text split at CR LF, LF or CR.
    void SetSourceText(UStringView text);
    // The lines as one text, each line ended by CR LF.
    UString SourceText() const;
    // The parser's scanning position while compiling (the compiler overrides it).
    virtual int ScanningPosition() const { return 0; }
    void GetRowColFromSource(int pos, int &row, int &col) const;
    // Turns every vDebugInfo from a character position into packed line and column, then
    // puts the line breakpoints (back) on the machine, also when already expanded.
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
    // The language's two compile steps. CheckSyntax returns false with the 0-based
    // position of the furthest input read when the source does not match the grammar.
    // The defaults describe a language without text: everything is an empty script.
    virtual bool CheckSyntax(int &errorPos)
    {
        errorPos = 0;
        return true;
    }
    virtual void GenerateCode() {}
    void RunCompile(bool silent);
    // Writes the code stream from the current code (expands the debug information first).
    void WriteCodeStream();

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
    bool FLoadedDLL = false;

    TatUsedUnits FUsedUnits;
    TBytes FCodeStream;
    UString FFileName;
    UString FDesignFormResource;
    struct RegisteredLibrary {
        TatScripterLink *Scripter;
        void *Library;
        UString Name;
    };
    std::vector<RegisteredLibrary> FLibraries;
    TatScript *FOriginalScript = nullptr;
    std::vector<TatScript *> FDerivedScripts;
    std::unique_ptr<TatScriptBreaks> FBreaks;
    std::unique_ptr<TatScriptObjects> FObjects;

private:
    friend class TatCodeStreamReader;
    void FreeStacks();
    void UnregisterLibraries();
    // Whether the code compiled from FCompiledSource still stands for the lines given.
    bool CanKeepCode(const std::vector<UString> *lines, UStringView text) const;
    void KeepCode();
    void UnloadDLL();
    TatCodeStorage FCode;
    // The record before the last, so that detaching the last needs no walk of the list.
    TSimplifiedCode *FBeforeLast = nullptr;
    // FindLabel by upper-cased name; the first label of a name wins, as in a list walk.
    std::unordered_map<UString, TLabelSpec *> FLabelIndex;
    // The lines and the compile stamp of the last compilation whose code may be kept, and
    // the text they were given as (compared first, as a whole).
    bool FCodeKeepable = false;
    std::vector<UString> FCompiledSource;
    UString FCompiledText;
    TatCompileStamp FCompiledStamp;
    mutable TatCompileStamp FStampNow;
    UString FGivenText; // the text of the last SetSourceText that replaced the lines
    std::uint64_t FCompileCount = 0;
};

} // namespace tarn
