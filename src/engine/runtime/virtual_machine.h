#pragma once
// The stack machine that runs a script's instruction list. Frames, arguments, locals,
// temporaries and globals share one fixed array of variant slots addressed through a few
// base registers; each instruction runs by one indirect call to the handler that address
// solving bound to it.
#include "codec/ustring.h"
#include "engine/runtime/instruction.h"
#include "engine/runtime/variant.h"

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace tarn {

class TatScript;
class TatScripterLink;
class TatClass;
class TatScriptBreakPoints;
class TatDebugWatches;
class TatRunControl;
enum TatStopReason : int;

// Kinds of a typed argument list ("array of const"), numbered as the host language numbers
// them; the number appears in the error for a kind that cannot be passed.
enum TatVarRecKind : int {
    vtInteger = 0, vtBoolean = 1, vtChar = 2, vtExtended = 3, vtString = 4, vtPointer = 5, vtPChar = 6,
    vtObject = 7, vtClass = 8, vtWideChar = 9, vtPWideChar = 10, vtAnsiString = 11, vtCurrency = 12,
    vtVariant = 13, vtInterface = 14, vtWideString = 15, vtInt64 = 16, vtUnicodeString = 17
};

// One typed argument. A vtVariant argument refers to the caller's variant: when the routine
// takes it as a var parameter, the new value is written back into it.
struct TatVarRec {
    TatVarRecKind Kind = vtInteger;
    std::int64_t Ordinal = 0; // vtInteger, vtBoolean, vtChar, vtInt64
    double Real = 0;          // vtExtended, vtCurrency
    UString Text;             // the string kinds
    const void *Object = nullptr;
    Variant *VariantRef = nullptr;

    static TatVarRec Integer(std::int32_t v) { return ordinal(vtInteger, v); }
    static TatVarRec Boolean(bool v) { return ordinal(vtBoolean, v ? 1 : 0); }
    static TatVarRec Char(char16_t v) { return ordinal(vtChar, v); }
    static TatVarRec Int64(std::int64_t v) { return ordinal(vtInt64, v); }
    static TatVarRec Extended(double v);
    static TatVarRec Currency(double v);
    static TatVarRec String(UString v, TatVarRecKind kind = vtUnicodeString);
    static TatVarRec ObjectRef(const void *o);
    static TatVarRec VariantOf(Variant &v);
    // Any other kind (pointers, classes, interfaces...), which the entry point refuses.
    static TatVarRec Other(TatVarRecKind kind) { return ordinal(kind, 0); }

private:
    static TatVarRec ordinal(TatVarRecKind k, std::int64_t v)
    {
        TatVarRec r;
        r.Kind = k;
        r.Ordinal = v;
        return r;
    }
};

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
    // Typed arguments; a by-reference parameter given a variant writes back into it.
    Variant ExecuteSubroutine(const UString &label, std::span<const TatVarRec> args);
    Variant ExecuteSubroutine(const UString &label, std::initializer_list<TatVarRec> args)
    {
        return ExecuteSubroutine(label, std::span<const TatVarRec>(args.begin(), args.size()));
    }
    TSimplifiedCode *EntryPoint(const UString &label);

    // ---- host-call protocol: what a host handler reads and writes (machine_host_calls.cpp) --
    // Input arguments follow one reference; indexes are 0-based.
    int InputArgCount() const; // 255 while a property is assigned (the value is argument 0)
    Variant GetInputArg(int index);
    Variant GetInputArgAsVariant(int index) { return GetInputArg(index); }
    UString GetInputArgAsString(int index);     // variant rules: Null is a conversion error
    UString GetInputArgAsWideString(int index);
    std::int32_t GetInputArgAsInteger(int index); // reals half to even, "3,6" = 4, True = 1, Null = 0
    std::int64_t GetInputArgAsInt64(int index);
    bool GetInputArgAsBoolean(int index);         // Integer conversion <> 0
    double GetInputArgAsFloat(int index);
    double GetInputArgAsDateTime(int index);
    std::uint8_t GetInputArgAsChar(int index);    // low 8 bits; first character of a string
    char16_t GetInputArgAsWideChar(int index);    // low 16 bits
    void *GetInputArgAsObject(int index);         // the address the value holds; none for 0
    Variant GetArrayIndex(int dim);
    std::int32_t GetArrayIndexAsInteger(int dim);
    UString GetArrayIndexAsString(int dim);
    void ReturnOutputArg(const Variant &value);
    void ReturnOutputArgAsVariant(const Variant &value) { ReturnOutputArg(value); }
    // The argument must have been passed by reference: "Method expects argument %d as
    // variable reference" otherwise.
    void SetInputArg(int index, const Variant &value);
    void SetInputArgIfByRef(int index, const Variant &value);
    // Script values assigned to typed host properties (class import). Enumeration: the
    // Integer conversion, text looked up among the value names (-1 when absent). Set: each
    // element of a one-dimensional array sets bit (element and 31), the element converted as
    // an enumeration with names or as an Integer without; other values as an enumeration.
    static std::int32_t EnumerationFromVariant(const Variant &v, std::span<const UString> valueNames);
    static std::int32_t SetFromVariant(const Variant &v, std::span<const UString> elementNames);
    // Member name of the host call in progress (method call / property access), else empty.
    UString CurrentMethodName() const;
    UString CurrentPropertyName() const;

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

    // ---- stop and poll requests (run_control.h gathers them for a whole scripter) --------
    // Ends this machine's run in progress as a runtime error at its next step; forgotten
    // when the run ends. Safe from any thread and from a signal handler.
    void RequestStop(TatStopReason reason) noexcept;
    bool StopRequested() const noexcept { return (FSlowPath.load(std::memory_order_relaxed) & kSlowStop) != 0; }
    // Asks the running machine to call its run control's poll between two instructions.
    void RequestPoll() noexcept { FSlowPath.fetch_or(kSlowPoll); }
    // While any breakpoint record sits in the code, every instruction runs alone: a
    // combined handler never steps over a record a breakpoint replaced.
    void SetBreakPointsPresent(bool present) noexcept
    {
        if (present)
            FSlowPath.fetch_or(kSlowBreakPoints);
        else
            FSlowPath.fetch_and(static_cast<unsigned char>(~kSlowBreakPoints));
    }
    // The scripter's run control, none without a scripter.
    TatRunControl *RunControl() const;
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

    // ---- debugging (machine_debug.cpp) ----------------------------------------------------
    TatScriptBreakPoints &BreakPoints() const { return *FBreakPoints; }
    TatDebugWatches &DebugWatches() const { return *FDebugWatches; }
    // The first instruction of the line (low 20 bits of vDebugInfo), none when there is none.
    TSimplifiedCode *InstructionByLine(int row) const;
    // The line of the next instruction, -1 when there is none.
    int DebugExecutionLine() const;
    // Stepping while paused; each ends by raising the scripter's single-step hook.
    // Trace into runs the next instruction inside the call and stays paused (a call pauses
    // again in the callee); step over runs it unpaused, then pauses again.
    void DebugTraceInto();
    void DebugStepOver();
    // Run until the execution line changes: at any depth, not deeper than the current
    // frame, or back in the caller.
    void DebugTraceIntoLine();
    void DebugStepOverLine();
    void DebugRunUntilReturn();
    // Pause once at the instruction or line, starting the main block when nothing runs.
    void DebugRunToPoint(TSimplifiedCode *instruction);
    void DebugRunToLine(int line);
    // True when a breakpoint was removed, False when one was set (or none given).
    bool DebugToggleBreakPoint(TSimplifiedCode *instruction);
    TSimplifiedCode *DebugToggleBreakLine(int line);
    // The frames of the run in progress, innermost first: the routine (its inPrepare), the
    // base of its slots (FrameSlot of that frame) and the line it is at (for the innermost
    // frame the next line to run, for a caller the line of its call).
    struct TFrameInfo {
        TSimplifiedCode *Prepare = nullptr;
        int StackBase = 0;
        int Line = -1;
    };
    std::vector<TFrameInfo> CallStack() const;
    // Compiles the text against the paused routine and runs it on its frame:
    // "INTERNAL ERROR\r\nScript is not running for debug" when nothing runs.
    void InProcessExecute(const UString &scriptText);
    // A debug script compiled against the routine of the running frame: its locals and the
    // script's globals are the debug code's variables (silent abort without a frame).
    void CompileDebugScript(TatScript &debugScript);
    // Runs a compiled debug script on the running frame, every register restored after.
    // With `result`, the value of the watch variable (false when the script has none).
    bool RunDebugScript(TatScript &debugScript, Variant *result);
    // The paused flag alone: no notification, no other machine (the scripter's Paused).
    void SetPausedFlag(bool value)
    {
        FPaused = value;
        UpdateSlowPath();
    }

    // The handler table, one per opcode; a descendant may replace entries.
    std::array<TGenericProc, kInstructionCount> &ComputeProcs() { return FComputeProcs; }

    // Object and registry-class references travel as integers holding an address.
    static void *ObjectFromVariant(const Variant &v);
    static Variant VariantFromObject(const void *p);

    // Text of the topmost slots for error messages ("Integer:3,String:ab").
    UString StackContentText();

protected:
    // The late-bound reader (kind 1), writer (2) and method caller (3) that address solving
    // binds when compiled code names a member only by name: they look the member up in the
    // registry class of the call's object when the call runs.
    virtual TMachineProc LateBoundHandler(int kind);
    void LateBoundRead();
    void LateBoundWrite();
    void LateBoundCall();

    TatScript &FScript;
    TatScripterLink *FScripter;

private:
    struct Handlers;
    friend struct Handlers;

    // The step checks, gathered behind FSlowPath so that the fast path tests one flag.
    void StepChecks();
    // Bits of FSlowPath: debugging (set and cleared on this thread only), a stop request
    // (user or time limit) and a poll request (set from any thread).
    static constexpr unsigned char kSlowDebug = 1, kSlowStopUser = 2, kSlowStopLimit = 4, kSlowPoll = 8,
                                   kSlowBreakPoints = 16;
    static constexpr unsigned char kSlowStop = kSlowStopUser | kSlowStopLimit;
    bool SlowPath() const noexcept { return FSlowPath.load(std::memory_order_relaxed) != 0; }
    [[noreturn]] void RaiseStop();
    // In a try block's handler: the stop passes on (raised once), any other error becomes it.
    [[noreturn]] void EndStoppedRun(const std::exception &e);
    void ClearRunRequests() noexcept
    {
        if (FSlowPath.load(std::memory_order_relaxed) & (kSlowStop | kSlowPoll))
            FSlowPath.fetch_and(static_cast<unsigned char>(~(kSlowStop | kSlowPoll)));
    }
    // One instruction of a debug command: the next one becomes current and runs.
    void DebugExecuteOne();
    void RaiseSingleDebugHook();
    void UpdateSlowPath()
    {
        if (FAutoPause || FPaused || FCallExecHookEvent || FSteppingOne)
            FSlowPath.fetch_or(kSlowDebug);
        else
            FSlowPath.fetch_and(static_cast<unsigned char>(~kSlowDebug));
    }
    // Executes from FCurrentInstruction until FCurrentInstruction is one of the stops or none.
    void RunBlock(const TSimplifiedCode *stop1, const TSimplifiedCode *stop2);
    // The function epilogue's PushVar Result whose copy is on the stack when a block ended by
    // returning (exit in a try block), none otherwise: a finally block that runs after it
    // may still assign Result, and the copy is read again once it has.
    TSimplifiedCode *FReturnedBy = nullptr;
    void NoteBlockReturn(TSimplifiedCode *ran, TSimplifiedCode *before, TSimplifiedCode *last);
    void ConvertFrameException(const std::exception &e);
    // Keeps where an error leaving a protected block was raised (the first block it leaves);
    // DropRaisePoint forgets it, TakeRaisePoint hands it to the frame that reports the error.
    struct TRaisePoint {
        const void *Exception = nullptr;
        TSimplifiedCode *Instruction = nullptr;
        UString StackContent;
    };
    void KeepRaisePoint(const std::exception &e);
    void DropRaisePoint(const std::exception &e);
    bool TakeRaisePoint(const std::exception &e, TRaisePoint &point);
    void RecordLastException(const std::exception &e);
    void ClearLastException();
    // Slots above the globals back to Null (start and end of a top-level run).
    void ClearWorkingSlots();
    void ClearTempStack();
    // Nulls every slot holding a reference into [begin, end) (an argument list going away).
    void DropReferencesInto(const Variant *begin, const Variant *end);
    [[noreturn]] void StackOverflow();
    [[noreturn]] void StackUnderflow();
    // Every slot at or above FSlotLimit is Null, so clearing stops there. Stack checks
    // compare with it; crossing it raises it (StackOverflow past the stack's end).
    int FSlotLimit = 0;
    void RaiseSlotLimit(std::int64_t index);
    void ClearSlotsFrom(int from);

    // The run behind every ExecuteSubroutine form. With byRefMask, the routine's var
    // parameters (read after compiling, stored there) are pushed as references to the list
    // element, the others as copies.
    Variant RunSubroutine(const UString &label, std::vector<Variant> &args, std::uint32_t *byRefMask);
    Variant &InputArgSlot(int index);
    // The object of a late-bound call and its registry class (none when not registered).
    TatClass *LateBoundClass(const char16_t *objectRequiredMessage);
    [[noreturn]] void LateBoundError(const char16_t *format, const UString &name);

    // Element access (arrays, strings, default properties).
    Variant ReadElement(const Variant &container, int n, int k, int indexBase);
    void StoreElement(Variant &target, const Variant &value, int n, int k, int indexBase);
    TatClass *ResolveClass(TSimplifiedCode &c, bool forCast);

    TatClass *SolveClass(int index, const UString &name);
    TMachineProc SolveMember(TatClass *cls, int memberRef, const UString &memberName, bool byIndex);

    // The integer registers, which every frame saves and restores, as one block.
    struct TRegisterBlock {
        int Base, Top, InputBase, OutputBase, InputOffset, OutputOffset;
        int InputArgBase, ArrayIndexBase, OutputArgIndex;
    };
    // The caller's registers that a frame restores when it ends, linked from the innermost
    // frame outwards so that the debugger can list the call stack.
    // Script calls made from a frame's dispatch loop keep the caller's registers here instead
    // of in a nested ExecuteFrame, so a call costs no native recursion; the loop that owns
    // them pops one when its callee returns. Only ExecuteFrame's loop takes such frames
    // (FInlineLoopBase is the first of its own, -1 in any other loop), and only while the
    // step checks are off, so stepping and hooks see nested frames as before.
    struct TFrameRegisters {
        const TFrameRegisters *Outer;
        TSimplifiedCode *Prepare;
        TSimplifiedCode *Next;
        TRegisterBlock Regs;
    };
    const TFrameRegisters *FFrames = nullptr;
    TFrameRegisters SaveFrameRegisters() const;
    // All but FNextInstruction and the nesting counts.
    void RestoreFrameRegisters(const TFrameRegisters &r);
    // The new frame's registers above argCount arguments; link holds the caller's.
    void BeginFrame(int argCount, const TFrameRegisters *link);
    struct TInlineFrame {
        TFrameRegisters Caller;
        int ArgCount;
        bool PushOutput; // the call's PushOutput runs as the callee returns
    };
    static constexpr int kInlineFrames = 256;
    std::unique_ptr<TInlineFrame[]> FInlineFrames;
    int FInlineTop = 0;
    int FInlineLoopBase = -1;
    void EnterInlineFrame(int argCount, bool pushOutput);
    void LeaveInlineFrame();
    // Makes the loops other than ExecuteFrame's run calls as nested frames.
    struct TNoInlineCalls {
        TatVirtualMachine &m;
        int saved;
        explicit TNoInlineCalls(TatVirtualMachine &vm) : m(vm), saved(vm.FInlineLoopBase) { vm.FInlineLoopBase = -1; }
        ~TNoInlineCalls() { m.FInlineLoopBase = saved; }
    };
    void *FCurrentObject = nullptr;
    TatClass *FCurrentClass = nullptr;
    Variant FCurrentOleObject;
    // The machine's code names the registers one by one; a frame copies them as a block.
    union {
        TRegisterBlock FRegisters{};
        struct {
            int FStackBase, FStackTop, FInputBase, FOutputBase, FInputOffset, FOutputOffset;
            int FCurrentInputArgBase, FCurrentArrayIndexBase, FCurrentOutputArgIndex;
        };
    };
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
    // A debug command runs one instruction: combined handlers take that one alone.
    bool FSteppingOne = false;
    std::atomic<unsigned char> FSlowPath{0};
    std::array<TGenericProc, kInstructionCount> FComputeProcs;
    TSimplifiedCode *FMainBegin = nullptr;
    int FInitialStackTop = 0;
    TSimplifiedCode *FStopInstruction = nullptr;
    // Uncaught errors passing through finally blocks: the failing instruction and the stack
    // as they were when each was raised, so its report does not name the finally's end. More
    // than one when a finally block runs a nested execution that fails in its turn.
    std::vector<TRaisePoint> FRaisePoints;
    bool FInitialized = false;
    int FInTryExcept = 0;
    bool FFastSolving = true;
    bool FAutoPause = false;
    int FAutoPauseCurLine = 0;
    int FTempStackTop = 0;
    int FDebugStackLevel = 0;
    int FMaxPauseStackLevel = 0;
    // Native nesting of frames and try blocks: compiled code loaded from a file could nest
    // try blocks without end, so they count against the same limit as frames.
    int FNestDepth = 0;
    // Stack overflows in the current top-level run. Finally blocks run while an overflow
    // unwinds, and corrupted code can nest again from each of them, which would take
    // exponential time; after a few overflows no further nesting is allowed in the run.
    static constexpr int kMaxNestOverflows = 16;
    int FNestOverflows = 0;
    int NestLimit() const { return FNestOverflows < kMaxNestOverflows ? kMaxFrameDepth : 0; }
    [[noreturn]] void NestOverflow();
    std::unique_ptr<TatScriptBreakPoints> FBreakPoints;
    std::unique_ptr<TatDebugWatches> FDebugWatches;
    // An append in place into a local still being assigned (S := S + X + ...): the local and
    // the expression share the text until the store ends the assignment, so an error before
    // the store cuts the text back to Length. Slot is none outside such an assignment.
    struct TPendingAppend {
        Variant *Slot = nullptr;
        const void *Body = nullptr;
        std::size_t Length = 0;
    };
    TPendingAppend FPendingAppend;
    void AbandonPendingAppend() noexcept;
    // Address solving's in-memory specialisations (other handlers for the same opcodes).
    void SpecializeHandlers(const std::vector<TSimplifiedCode *> &table);
    // A for loop's step, test and jump decoded once by address solving; the vPointer of the
    // step's first instruction points at its record.
    struct TForStep {
        std::int64_t Step;
        std::int32_t Counter;    // the control variable's local
        std::int32_t Stop;       // the local holding the final value
        TSimplifiedCode *Body;   // where the loop goes on
        TSimplifiedCode *Exit;   // where it ends
    };
    std::vector<TForStep> FForSteps;
    // An integer run's operands and ends (pushes, one or two operators, a store, a jump or a
    // test) decoded once by address solving; the vPointer of the run's first push points at it.
    struct TIntRun {
        struct Operand {
            std::int64_t Value; // a PushInteger's
            std::int32_t Slot;  // a PushVar's local
            bool IsConst;
        };
        Operand X, Y, Z;
        std::int32_t StoreSlot; // the local a store at the end writes
        // The lowest and highest local the run reads or writes, checked once per run.
        std::int32_t MinSlot, MaxSlot;
        TSimplifiedCode *Then;  // where the run goes on; a test's way when true
        TSimplifiedCode *Else;  // a test's way when false
        // After a store: a loop's test or step that follows (past a jump), run at once, and
        // whether that can lead back to this run (a loop whose body is this one statement).
        TSimplifiedCode *Chain;
        bool Repeats;
        // A run whose result is the one index of the PushIdxVar (or PushGlobalIdxVar) after
        // it reads the element itself: the array's local (global), and which of the two.
        std::int32_t ElementSlot;
        std::uint8_t Element; // 0 none, 1 a local array, 2 a global one
    };
    std::vector<TIntRun> FIntRuns;
    void BindForSteps(const std::vector<TSimplifiedCode *> &table);
    static const TComputeCode *BuiltinHandlers();
    // Cache-line aligned: the reset of every slot at the start and end of a run is much of
    // the fixed cost of a host-initiated call.
    alignas(64) Variant FProcStack[kStackSize];
    Variant FTempStack[kTempStackSize];
};

} // namespace tarn
