// The machine's debugger side: stepping commands, breakpoint toggling, and debug scripts
// (watches, in-process runs) compiled against the paused routine and run on its frame.
#include "engine/runtime/breakpoints.h"
#include "engine/runtime/debug_watches.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>
#include <climits>

namespace tarn {

TSimplifiedCode *TatVirtualMachine::InstructionByLine(int row) const
{
    for (TSimplifiedCode *c = FScript.FirstInstruction(); c; c = c->Next)
        if (SourceLine(c->vDebugInfo) == row)
            return c;
    return nullptr;
}

int TatVirtualMachine::DebugExecutionLine() const
{
    return FNextInstruction ? SourceLine(FNextInstruction->vDebugInfo) : -1;
}

std::vector<TatVirtualMachine::TFrameInfo> TatVirtualMachine::CallStack() const
{
    std::vector<TFrameInfo> frames;
    if (!FRunning || !FPrepareInstruction)
        return frames;
    frames.push_back({FPrepareInstruction, FStackBase, DebugExecutionLine()});
    // Each link holds the registers of the caller of the frame it belongs to.
    for (const TFrameRegisters *link = FFrames; link; link = link->Outer) {
        if (!link->Prepare)
            continue; // the registers from before the run (or a host call into it)
        // The call is the instruction the caller resumes after.
        int line = -1;
        for (const TSimplifiedCode *c = link->Prepare; c; c = c->Next)
            if (c->Next == link->Next) {
                line = SourceLine(c->vDebugInfo);
                break;
            }
        frames.push_back({link->Prepare, link->Regs.Base, line});
    }
    return frames;
}

void TatVirtualMachine::RaiseSingleDebugHook()
{
    if (FScripter)
        FScripter->DoSingleDebugHook();
}

void TatVirtualMachine::DebugExecuteOne()
{
    // One instruction: a call runs its callee to the end (or to where it pauses) before
    // this returns, and a combined handler runs only its first instruction.
    TNoInlineCalls noInline(*this);
    struct OneStep {
        TatVirtualMachine &m;
        bool outer;
        explicit OneStep(TatVirtualMachine &vm) : m(vm), outer(vm.FSteppingOne)
        {
            m.FSteppingOne = true;
            m.UpdateSlowPath();
        }
        ~OneStep()
        {
            m.FSteppingOne = outer;
            m.UpdateSlowPath();
        }
    } oneStep(*this);
    FCurrentInstruction = FNextInstruction;
    FNextInstruction = FCurrentInstruction->Next;
    FCurrentInstruction->Compute.Code(*this, *FCurrentInstruction);
}

void TatVirtualMachine::DebugTraceInto()
{
    if (!FPaused)
        return;
    // At the end of a protected block the wait hands control back to the try instruction;
    // running the block's end here would run it inside the block.
    if (FNextInstruction && FNextInstruction != FStopInstruction)
        DebugExecuteOne();
    else if (!FNextInstruction)
        SetPaused(false);
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugStepOver()
{
    if (!FPaused)
        return;
    if (FNextInstruction && FNextInstruction != FStopInstruction) {
        SetPaused(false);
        DebugExecuteOne();
        if (FNextInstruction)
            SetPaused(true);
    } else if (!FNextInstruction) {
        SetPaused(false);
    }
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugTraceIntoLine()
{
    if (!FPaused)
        return;
    SetAutoPause(true, DebugExecutionLine(), INT_MAX);
    SetPausedFlag(false);
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugStepOverLine()
{
    if (!FPaused)
        return;
    SetAutoPause(true, DebugExecutionLine(), FDebugStackLevel);
    SetPausedFlag(false);
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugRunUntilReturn()
{
    if (!FPaused)
        return;
    SetAutoPause(true, DebugExecutionLine(), FDebugStackLevel - 1);
    SetPausedFlag(false);
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugRunToPoint(TSimplifiedCode *instruction)
{
    FBreakPoints->InsertTempBreak(instruction);
    SetPaused(false);
    SetRunning(true);
    RaiseSingleDebugHook();
}

void TatVirtualMachine::DebugRunToLine(int line)
{
    TatScriptBreak &b = FScript.Breaks().Add();
    b.SetAutoDestroy(true);
    b.SetLine(line);
    // A line without code of the compiled script is never reached: a break left for it
    // would stop some later run instead.
    if (b.BreakList().empty() && FScript.Compiled() && FScript.ExpandedDebugInfo())
        FScript.Breaks().Delete(&b);
    SetPaused(false);
    SetRunning(true);
    RaiseSingleDebugHook();
}

bool TatVirtualMachine::DebugToggleBreakPoint(TSimplifiedCode *instruction)
{
    if (!instruction)
        return false;
    if (FBreakPoints->RemoveBreakPoint(instruction))
        return true;
    FBreakPoints->InsertNormalBreak(instruction);
    return false;
}

TSimplifiedCode *TatVirtualMachine::DebugToggleBreakLine(int line)
{
    TSimplifiedCode *instruction = InstructionByLine(line);
    DebugToggleBreakPoint(instruction);
    return instruction;
}

// ---------------------------------------------------------------------------------------
// Debug scripts

void TatVirtualMachine::CompileDebugScript(TatScript &debugScript)
{
    if (!FPrepareInstruction)
        throw EAbort();
    TatScriptInfo &info = debugScript.ScriptInfo();
    info.CopyRoutinesAndGlobals(FScript.ScriptInfo());
    TatRoutineInfo *routine = info.RoutineByName(FPrepareInstruction->vString);
    if (!routine)
        throw EatInternalError(FormatMessage(u"Routine '%s' of the paused frame is not in the script information",
                                             {FPrepareInstruction->vString}));
    debugScript.SetIsDebugScript(true);
    debugScript.SetDebugScriptMainRoutine(routine);
    debugScript.SetCounterInit(100000);

    // The frame's temporaries get names, so that the debug code's own variables lie above
    // them and do not overwrite them.
    const int locals = routine->LocalVarCount();
    const int temporaries = std::max(0, FStackTop - FStackBase - locals);
    for (int i = 1; i <= temporaries; ++i)
        routine->DeclareVariable(u"#stack" + IntToUStr(i), -1, -1, moNone);

    struct Context {
        TatScripterLink *scripter;
        TatScript &debug;
        Context(TatScripterLink *s, TatScript &d, TatScript &running) : scripter(s), debug(d)
        {
            if (scripter)
                scripter->SetDebugContext(debug, &running);
        }
        ~Context()
        {
            if (scripter)
                scripter->SetDebugContext(debug, nullptr);
        }
    } context(FScripter, debugScript, FScript);

    // Compiling makes the debug code's entry the routine's declaration; calls of the routine
    // by name must still reach the running script's routine, not the debug code itself.
    TSimplifiedCode *runningEntry = routine->DeclarationInstruction();
    debugScript.Compile();
    // The paused routine's locals and temporaries exist already: its entry pushes only the
    // debug code's own variables.
    TSimplifiedCode *entry = routine->DeclarationInstruction();
    if (entry)
        entry->vInteger -= locals + temporaries;
    for (TSimplifiedCode *c = debugScript.FirstInstruction(); c; c = c->Next)
        if (runningEntry && c->OpCode == inCall && c->vInteger == -1 && c->vPointer2 == entry)
            c->vPointer2 = runningEntry;
    TatVirtualMachine *own = debugScript.VirtualMachine();
    own->SolveAbsoluteAddressing();
    debugScript.ExpandDebugInfo(false);
    for (TSimplifiedCode *c = debugScript.FirstInstruction(); c; c = c->Next) {
        c->Compute.Object = this;
        if (c->vProc.Object == own)
            c->vProc.Object = this;
    }
}

bool TatVirtualMachine::RunDebugScript(TatScript &debugScript, Variant *result)
{
    TSimplifiedCode *first = debugScript.FirstInstruction();
    if (!first)
        throw EatInternalError(u"Debugger script not compiled");

    struct Saved {
        TatVirtualMachine &m;
        bool paused, callExecHook, autoPause;
        TSimplifiedCode *current, *next, *prepare, *stop;
        int top, base, inputBase, inputOffset, outputBase, outputOffset, inputArgBase, arrayIndexBase,
            outputArgIndex;
        Variant output;
        explicit Saved(TatVirtualMachine &vm)
            : m(vm), paused(vm.FPaused), callExecHook(vm.FCallExecHookEvent), autoPause(vm.FAutoPause),
              current(vm.FCurrentInstruction), next(vm.FNextInstruction), prepare(vm.FPrepareInstruction),
              stop(vm.FStopInstruction), top(vm.FStackTop), base(vm.FStackBase), inputBase(vm.FInputBase),
              inputOffset(vm.FInputOffset), outputBase(vm.FOutputBase), outputOffset(vm.FOutputOffset),
              inputArgBase(vm.FCurrentInputArgBase), arrayIndexBase(vm.FCurrentArrayIndexBase),
              outputArgIndex(vm.FCurrentOutputArgIndex)
        {
            if (outputBase >= 0 && outputBase < kStackSize)
                output = vm.FProcStack[outputBase];
        }
        ~Saved()
        {
            m.FPaused = paused;
            m.FCallExecHookEvent = callExecHook;
            m.FAutoPause = autoPause;
            m.UpdateSlowPath();
            m.FCurrentInstruction = current;
            m.FNextInstruction = next;
            m.FPrepareInstruction = prepare;
            m.FStopInstruction = stop;
            m.FStackTop = top;
            m.FStackBase = base;
            m.FInputBase = inputBase;
            m.FInputOffset = inputOffset;
            m.FOutputBase = outputBase;
            m.FOutputOffset = outputOffset;
            m.FCurrentInputArgBase = inputArgBase;
            m.FCurrentArrayIndexBase = arrayIndexBase;
            m.FCurrentOutputArgIndex = outputArgIndex;
            if (outputBase >= 0 && outputBase < kStackSize)
                m.StackSlot(outputBase) = std::move(output);
        }
    } saved(*this);

    FPaused = false;
    FAutoPause = false;
    UpdateSlowPath();
    // On the paused frame: B stays, so the routine's locals are the debug code's locals.
    TNoInlineCalls noInline(*this);
    for (TSimplifiedCode *ci = first; ci;) {
        FCurrentInstruction = ci;
        FNextInstruction = ci->Next;
        ci->Compute.Code(*this, *ci);
        // The exec hook (and a halt through it) reaches loops of the debug code as well.
        if (FSlowPath)
            StepChecks();
        ci = FNextInstruction;
    }

    if (!result)
        return true;
    const TatScriptInfo &info = debugScript.ScriptInfo();
    if (const TatVariableInfo *g = info.Globals().FindByName(kWatchVariableName)) {
        *result = StackSlot(g->VarIndex()).deref();
        return true;
    }
    if (const TatRoutineInfo *r = info.MainRoutine())
        if (const TatVariableInfo *v = r->VariableByName(kWatchVariableName)) {
            *result = StackSlot(FStackBase + v->VarIndex()).deref();
            return true;
        }
    return false;
}

void TatVirtualMachine::InProcessExecute(const UString &scriptText)
{
    if (!FRunning)
        throw EatInternalError(u"Script is not running for debug");
    // Each nesting level holds a whole script with its parser (a quarter of a megabyte): a
    // routine that interprets a call of itself ends at this depth, not after thousands.
    static thread_local int depth = 0;
    constexpr int kMaxDepth = 64;
    if (depth >= kMaxDepth)
        StackOverflow();
    struct Nest {
        Nest() { ++depth; }
        ~Nest() { --depth; }
    } nest;
    TatScript *debug = FScripter ? FScripter->AddDebugScript() : nullptr;
    if (!debug)
        throw EatInternalError(u"Script is not running for debug");
    struct Free {
        TatScripterLink *scripter;
        TatScript *script;
        ~Free() { scripter->FreeDebugScript(script); }
    } freeAfter{FScripter, debug};
    debug->SetSourceText(scriptText);
    CompileDebugScript(*debug);
    RunDebugScript(*debug, nullptr);
}

} // namespace tarn
