#pragma once
// The stack machine that runs a script's instruction list. Frames, arguments, locals,
// temporaries and globals share one fixed array of variant slots addressed through a few
// base registers; each instruction runs by one indirect call to the handler that address
// solving bound to it.
#include "codec/ustring.h"
#include "engine/runtime/instruction.h"
#include "engine/runtime/variant.h"

#include <array>
#include <exception>
#include <functional>

namespace tarn {

class TatScript;
class TatScripterLink;
class TatClass;

class TatVirtualMachine {
public:
    static constexpr int kStackSize = 3000;
    static constexpr int kTempStackSize = 50;
    // Nested frames allowed before "Stack overflow": a routine without locals and arguments
    // would otherwise recurse without using a slot until the native stack runs out.
    static constexpr int kMaxFrameDepth = 3000;

    using NotifyEvent = std::function<void(TatVirtualMachine &)>;

    explicit TatVirtualMachine(TatScript &script);
    virtual ~TatVirtualMachine();
    TatVirtualMachine(const TatVirtualMachine &) = delete;
    TatVirtualMachine &operator=(const TatVirtualMachine &) = delete;

    // ---- platform operations --------------------------------------------------------
    virtual void MachineShowMessage(const UString &message) = 0;
    virtual bool MachineInputQuery(const UString &caption, const UString &prompt, UString &value) = 0;
    // flags -1: a plain OK box; an empty caption means the application title.
    virtual int MachineMessageBox(const UString &text, int flags, const UString &caption) = 0;
    // Returns when the pause ends.
    virtual void WaitWhilePaused() = 0;

    virtual void RunningChanged();
    virtual void SolveAbsoluteAddressing();
    virtual Variant Execute(const Variant &input);
    virtual Variant Execute();

    // ---- execution entry points -------------------------------------------------------
    Variant ExecuteSubroutine(const UString &label, const Variant &input);
    Variant ExecuteSubroutine(const UString &label) { return ExecuteSubroutine(label, Variant::null()); }
    TSimplifiedCode *EntryPoint(const UString &label);

    // ---- state --------------------------------------------------------------------------
    void Clear();
    void Halt();
    [[noreturn]] void RuntimeError(const UString &msg);
    void CheckNotHalted() const;
    void InitializeGlobals(bool notifyBeforeExecute);
    // Global initialization when it has not run yet (variable values read by the host).
    void EnsureGlobalsInitialized();
    // Runs one frame from FCurrentInstruction; returns the slots it left above its start.
    int ExecuteFrame(int argCount);

    TatScript &Script() const { return FScript; }
    TatScripterLink *Scripter() const { return FScripter; }
    const UString &LastExceptionMessage() const { return FLastExceptionMessage; }
    int LastExceptionLine() const { return FLastExceptionLine; }
    int LastExceptionCol() const { return FLastExceptionCol; }
    int LastExceptionHelpContext() const { return FLastExceptionHelpContext; }
    const UString &LastExceptionClassName() const { return FLastExceptionClassName; }
    void *CurrentObject() const { return FCurrentObject; }
    // The class of a class-level call, else the registry class of the current object.
    TatClass *CurrentClass() const;
    const Variant &CurrentOleObject() const { return FCurrentOleObject; }
    bool Halted() const { return FHalted; }
    bool Running() const { return FRunning; }
    void SetRunning(bool value);
    bool Paused() const { return FPaused; }
    void SetPaused(bool value);
    bool CallExecHookEvent() const { return FCallExecHookEvent; }
    void SetCallExecHookEvent(bool value);
    bool AutoPause() const { return FAutoPause; }
    void SetAutoPause(bool value, int curLine, int maxStackLevel);
    TSimplifiedCode *CurrentInstruction() const { return FCurrentInstruction; }
    TSimplifiedCode *NextInstruction() const { return FNextInstruction; }
    void SetNextInstruction(TSimplifiedCode *c) { FNextInstruction = c; }
    TSimplifiedCode *PrepareInstruction() const { return FPrepareInstruction; }
    TSimplifiedCode *StopInstruction() const { return FStopInstruction; }
    TSimplifiedCode *MainBegin() const { return FMainBegin; }
    bool Initialized() const { return FInitialized; }
    bool FastSolving() const { return FFastSolving; }
    void SetFastSolving(bool v) { FFastSolving = v; }
    int DebugStackLevel() const { return FDebugStackLevel; }
    int InTryExcept() const { return FInTryExcept; }

    NotifyEvent OnExecHook;
    NotifyEvent OnPauseChanged;
    NotifyEvent OnRunningChanged;

    // ---- registers and slots (host calls, debugger, script info) ----------------------------
    int StackTop() const { return FStackTop; }
    int StackBase() const { return FStackBase; }
    int InputBase() const { return FInputBase; }
    int OutputBase() const { return FOutputBase; }
    int InitialStackTop() const { return FInitialStackTop; }
    int CurrentInputArgBase() const { return FCurrentInputArgBase; }
    int CurrentArrayIndexBase() const { return FCurrentArrayIndexBase; }
    int CurrentOutputArgIndex() const { return FCurrentOutputArgIndex; }
    int TempStackTop() const { return FTempStackTop; }
    // Slot access with bounds checks ("Stack overflow" outside the stack).
    Variant &StackSlot(int index);
    Variant &GlobalSlot(int index) { return StackSlot(index); }
    Variant &FrameSlot(int index) { return StackSlot(FStackBase + index); }
    void Push(const Variant &v);
    Variant Pop();

    // The handler table, one per opcode; a descendant may replace entries.
    std::array<TGenericProc, kInstructionCount> &ComputeProcs() { return FComputeProcs; }

    // Object and registry-class references travel as integers holding an address.
    static void *ObjectFromVariant(const Variant &v);
    static Variant VariantFromObject(const void *p);

    // Text of the topmost slots for error messages ("Integer:3,String:ab").
    UString StackContentText();

protected:
    // The late-bound reader (kind 1), writer (2) and method caller (3) that address solving
    // binds when compiled code names a member only by name. None here: such calls fail.
    virtual TMachineProc LateBoundHandler(int kind);

    TatScript &FScript;
    TatScripterLink *FScripter;

private:
    struct Handlers;
    friend struct Handlers;

    // The step checks, gathered behind FSlowPath so that the fast path tests one flag.
    void StepChecks();
    void UpdateSlowPath() { FSlowPath = FAutoPause || FPaused || FCallExecHookEvent; }
    // Executes from FCurrentInstruction until FCurrentInstruction is one of the stops or none.
    void RunBlock(const TSimplifiedCode *stop1, const TSimplifiedCode *stop2);
    void ConvertFrameException(const std::exception &e);
    void RecordLastException(const std::exception &e);
    void ClearLastException();
    // Slots above the globals back to Null (start and end of a top-level run).
    void ClearWorkingSlots();
    [[noreturn]] void StackOverflow();
    [[noreturn]] void StackUnderflow();

    // Element access (arrays, strings, default properties).
    Variant ReadElement(const Variant &container, int n, int k, int indexBase);
    void StoreElement(Variant &target, const Variant &value, int n, int k, int indexBase);
    TatClass *ResolveClass(TSimplifiedCode &c, bool forCast);

    TatClass *SolveClass(int index, const UString &name);
    TMachineProc SolveMember(TatClass *cls, int memberRef, const UString &memberName, bool byIndex);

    void *FCurrentObject = nullptr;
    TatClass *FCurrentClass = nullptr;
    Variant FCurrentOleObject;
    int FStackTop = 0;
    int FStackBase = 0;
    int FInputBase = 0;
    int FOutputBase = 0;
    int FInputOffset = 0;
    int FOutputOffset = 0;
    int FCurrentInputArgBase = 0;
    int FCurrentArrayIndexBase = 0;
    int FCurrentOutputArgIndex = 0;
    TSimplifiedCode *FNextInstruction = nullptr;
    TSimplifiedCode *FCurrentInstruction = nullptr;
    UString FLastExceptionMessage;
    int FLastExceptionLine = 0;
    int FLastExceptionCol = 0;
    int FLastExceptionHelpContext = 0;
    UString FLastExceptionClassName;
    TSimplifiedCode *FPrepareInstruction = nullptr;
    bool FHalted = false;
    bool FRunning = false;
    bool FPaused = false;
    bool FCallExecHookEvent = false;
    bool FSlowPath = false;
    std::array<TGenericProc, kInstructionCount> FComputeProcs;
    TSimplifiedCode *FMainBegin = nullptr;
    int FInitialStackTop = 0;
    TSimplifiedCode *FStopInstruction = nullptr;
    bool FInitialized = false;
    int FInTryExcept = 0;
    bool FFastSolving = true;
    bool FAutoPause = false;
    int FAutoPauseCurLine = 0;
    int FTempStackTop = 0;
    int FDebugStackLevel = 0;
    int FMaxPauseStackLevel = 0;
    Variant FProcStack[kStackSize];
    Variant FTempStack[kTempStackSize];
};

} // namespace tarn
