/*
 * Plants breakpoints by rewriting a compiled instruction record in place: the record is copied
 * into the breakpoint, the target becomes an inBreakPoint record pointing back at the breakpoint,
 * and its Next is the copy, so the original runs after the hit handler. TatScriptBreakPoints owns
 * one machine's breakpoints and, while the machine runs, keeps freed ones alive because their copy
 * may still be executing. TatScriptBreak is a source-line break that keeps one breakpoint in each
 * ready machine of its script and its derived scripts; FNotifyBreak and FBreakList link the two
 * both ways. TatScriptBreaks owns the line breaks and toggles them by line.
 */
#include "engine/runtime/breakpoints.h"

#include "engine/runtime/script.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>

namespace tarn {

// ---------------------------------------------------------------------------------------
// One breakpoint

TatScriptBreakPoint::~TatScriptBreakPoint()
{
    // Restore first so the instruction stream no longer refers to this object, then unlink from
    // the line break.
    Restore();
    if (FNotifyBreak)
        FNotifyBreak->Forget(this);
}

TatVirtualMachine &TatScriptBreakPoint::Machine() const
{
    return FOwner.Machine();
}

// Restore first undoes any earlier break, so the copy below saves a real instruction and not a
// breakpoint record. vPointer lets Insert and RemoveBreakPoint get back from the record to this
// object.
void TatScriptBreakPoint::SetBreak(TSimplifiedCode *target, THitKind kind)
{
    Restore();
    FOriginalInst = *target;
    FBreakInst = target;
    target->OpCode = inBreakPoint;
    target->Compute = Machine().ComputeProcs()[inBreakPoint];
    target->vPointer = this;
    target->Next = &FOriginalInst;
    SetHitKind(kind);
}

// Has no effect before SetBreak; each vProc pairs its hit routine with this breakpoint.
void TatScriptBreakPoint::SetHitKind(THitKind kind)
{
    if (!FBreakInst)
        return;
    switch (kind) {
    case hkNormal: FBreakInst->vProc = {&NormalHit, this}; break;
    case hkTemporary: FBreakInst->vProc = {&TempHit, this}; break;
    case hkLineBreak: FBreakInst->vProc = {&LineBreakHit, this}; break;
    }
}

// If the machine is paused with the copy as its next instruction, it is moved to the restored
// record, because the copy belongs to this object and may be freed.
void TatScriptBreakPoint::Restore()
{
    if (!FBreakInst)
        return;
    *FBreakInst = FOriginalInst;
    TatVirtualMachine &m = Machine();
    if (m.NextInstruction() == &FOriginalInst)
        m.SetNextInstruction(FBreakInst);
    FBreakInst = nullptr;
}

void TatScriptBreakPoint::NormalHit(void *p, TatVirtualMachine &m)
{
    auto *bp = static_cast<TatScriptBreakPoint *>(p);
    ++bp->FPassCount;
    m.SetPaused(true);
    if (m.Scripter())
        m.Scripter()->DoBreakpointStop();
}

// Runs the instruction once in its own place: restore, point the machine at the restored record,
// then free. bp must not be touched after Free.
void TatScriptBreakPoint::TempHit(void *p, TatVirtualMachine &m)
{
    auto *bp = static_cast<TatScriptBreakPoint *>(p);
    m.SetPaused(true);
    TSimplifiedCode *record = bp->FBreakInst;
    bp->Restore();
    m.SetNextInstruction(record);
    bp->FOwner.Free(bp);
}

// Deleting the line break frees all its breakpoints, this one included, and no pass is counted.
// Without a line break this only pauses.
void TatScriptBreakPoint::LineBreakHit(void *p, TatVirtualMachine &m)
{
    auto *bp = static_cast<TatScriptBreakPoint *>(p);
    // Paused goes to every machine of the scripter through the machine's notification.
    m.SetPaused(true);
    if (TatScriptBreak *lineBreak = bp->FNotifyBreak)
        lineBreak->Owner().Delete(lineBreak);
}

// ---------------------------------------------------------------------------------------
// A machine's breakpoints

TatScriptBreakPoints::~TatScriptBreakPoints()
{
    // Unlike DropRetired, clears retired breakpoints even while the machine runs.
    Clear();
    FRetired.clear();
}

// Retired breakpoints are dropped first, but only when the machine is not running.
TatScriptBreakPoint &TatScriptBreakPoints::Add()
{
    DropRetired();
    FItems.push_back(std::make_unique<TatScriptBreakPoint>(*this));
    FMachine.SetBreakPointsPresent(true);
    return *FItems.back();
}

// A null target stays null, and non-inPrepare records pass through unchanged. An inPrepare moves
// to its successor when both share a source line; otherwise it gives null and no breakpoint is
// set.
TSimplifiedCode *TatScriptBreakPoints::Carrier(TSimplifiedCode *target)
{
    if (!target || target->OpCode != inPrepare)
        return target;
    // Entry points and global initialization look for the inPrepare itself.
    TSimplifiedCode *next = target->Next;
    if (next && SourceLine(next->vDebugInfo) == SourceLine(target->vDebugInfo))
        return next;
    return nullptr;
}

// An existing breakpoint at the place is returned as is, with made false and its kind unchanged,
// so a temporary break on a normal one gets the normal one.
TatScriptBreakPoint *TatScriptBreakPoints::Insert(TSimplifiedCode *target, TatScriptBreakPoint::THitKind kind,
                                                  bool &made)
{
    made = false;
    target = Carrier(target);
    if (!target)
        return nullptr;
    if (target->OpCode == inBreakPoint)
        return static_cast<TatScriptBreakPoint *>(target->vPointer);
    // Solving later would number the saved record as an instruction of its own.
    if (!FMachine.Script().SolvedAddressing())
        FMachine.SolveAbsoluteAddressing();
    TatScriptBreakPoint &bp = Add();
    bp.SetBreak(target, kind);
    made = true;
    return &bp;
}

TatScriptBreakPoint *TatScriptBreakPoints::InsertNormalBreak(TSimplifiedCode *target)
{
    bool made = false;
    return Insert(target, TatScriptBreakPoint::hkNormal, made);
}

TatScriptBreakPoint *TatScriptBreakPoints::InsertTempBreak(TSimplifiedCode *target)
{
    bool made = false;
    return Insert(target, TatScriptBreakPoint::hkTemporary, made);
}

// False when the place, after Carrier, holds no breakpoint.
bool TatScriptBreakPoints::RemoveBreakPoint(TSimplifiedCode *target)
{
    target = Carrier(target);
    if (!target || target->OpCode != inBreakPoint)
        return false;
    Free(static_cast<TatScriptBreakPoint *>(target->vPointer));
    return true;
}

// Breakpoints not currently planted are skipped; the first match wins.
TatScriptBreakPoint *TatScriptBreakPoints::BreakPointByLine(int line) const
{
    for (const auto &bp : FItems)
        if (bp->FBreakInst && SourceLine(bp->FBreakInst->vDebugInfo) == line)
            return bp.get();
    return nullptr;
}

// Unknown pointers are ignored. When the machine is not running, Retire lets the pointer go and
// the breakpoint is destroyed on return; its destructor then finds nothing left to restore or
// unlink.
void TatScriptBreakPoints::Free(TatScriptBreakPoint *bp)
{
    auto it = std::find_if(FItems.begin(), FItems.end(), [bp](const auto &p) { return p.get() == bp; });
    if (it == FItems.end())
        return;
    std::unique_ptr<TatScriptBreakPoint> owned = std::move(*it);
    FItems.erase(it);
    owned->Restore();
    FMachine.SetBreakPointsPresent(!FItems.empty());
    if (owned->FNotifyBreak) {
        owned->FNotifyBreak->Forget(owned.get());
        owned->FNotifyBreak = nullptr;
    }
    Retire(std::move(owned));
}

void TatScriptBreakPoints::Clear()
{
    while (!FItems.empty())
        Free(FItems.back().get());
    DropRetired();
}

void TatScriptBreakPoints::Retire(std::unique_ptr<TatScriptBreakPoint> bp)
{
    // The saved record is the successor of the breakpoint record: a handler of it may be
    // running (a call whose callee paused), so it lives until the machine stops.
    if (FMachine.Running())
        FRetired.push_back(std::move(bp));
}

void TatScriptBreakPoints::DropRetired()
{
    if (!FMachine.Running())
        FRetired.clear();
}

// ---------------------------------------------------------------------------------------
// Line breaks

TatScriptBreak::~TatScriptBreak()
{
    // Frees every breakpoint this line break made.
    RemoveBreakPoints();
}

// The same line does nothing; any other line re-places the breakpoints.
void TatScriptBreak::SetLine(int line)
{
    if (line == FLine)
        return;
    FLine = line;
    Apply();
}

void TatScriptBreak::Forget(TatScriptBreakPoint *bp)
{
    FBreakList.erase(std::remove(FBreakList.begin(), FBreakList.end(), bp), FBreakList.end());
}

// FNotifyBreak is cleared before Free so that Free does not call Forget on the list being drained.
void TatScriptBreak::RemoveBreakPoints()
{
    while (!FBreakList.empty()) {
        TatScriptBreakPoint *bp = FBreakList.back();
        FBreakList.pop_back();
        bp->FNotifyBreak = nullptr;
        bp->FOwner.Free(bp);
    }
}

namespace {

// The script and every script derived from it, derived ones of derived ones included.
void collectTargets(TatScript &script, std::vector<TatScript *> &out)
{
    // Skipping scripts already collected stops repeats and cycles among derived scripts.
    if (std::find(out.begin(), out.end(), &script) != out.end())
        return;
    out.push_back(&script);
    for (TatScript *derived : script.DerivedScripts())
        collectTargets(*derived, out);
}

bool ready(const TatScript &s)
{
    // Watch and in-process scripts have lines of their own that mean nothing to the host.
    return s.VirtualMachine() && !s.IsDebugScript() && s.Compiled() && s.SolvedAddressing() && s.ExpandedDebugInfo();
}

} // namespace

void TatScriptBreak::Apply()
{
    std::vector<TatScript *> targets;
    collectTargets(FOwner.Script(), targets);
    const auto kind = FAutoDestroy ? TatScriptBreakPoint::hkLineBreak : TatScriptBreakPoint::hkNormal;

    // Breakpoints still in the right place stay, so that their pass counts go on.
    std::vector<TatVirtualMachine *> covered;
    for (size_t i = FBreakList.size(); i-- > 0;) {
        TatScriptBreakPoint *bp = FBreakList[i];
        TatVirtualMachine &m = bp->Machine();
        const bool keep = std::find_if(targets.begin(), targets.end(), [&](TatScript *s) {
                              return s->VirtualMachine() == &m && ready(*s);
                          }) != targets.end() &&
                          bp->FBreakInst &&
                          TatScriptBreakPoints::Carrier(m.InstructionByLine(FLine)) == bp->FBreakInst;
        if (keep) {
            covered.push_back(&m);
            continue;
        }
        FBreakList.erase(FBreakList.begin() + std::ptrdiff_t(i));
        bp->FNotifyBreak = nullptr;
        bp->FOwner.Free(bp);
    }
    for (TatScript *s : targets) {
        if (!ready(*s))
            continue;
        TatVirtualMachine &m = *s->VirtualMachine();
        if (std::find(covered.begin(), covered.end(), &m) != covered.end())
            continue;
        bool made = false;
        TatScriptBreakPoint *bp = m.BreakPoints().Insert(m.InstructionByLine(FLine), kind, made);
        // A breakpoint the user set by instruction on the same place stays the user's.
        if (!bp || !made)
            continue;
        bp->FNotifyBreak = this;
        FBreakList.push_back(bp);
    }
}

// Destroys the line breaks last first, each freeing its breakpoints.
TatScriptBreaks::~TatScriptBreaks()
{
    while (!FItems.empty())
        FItems.pop_back();
}

TatScriptBreak &TatScriptBreaks::Add()
{
    FItems.push_back(std::make_unique<TatScriptBreak>(*this));
    return *FItems.back();
}

TatScriptBreak *TatScriptBreaks::FindByLine(int line) const
{
    for (const auto &b : FItems)
        if (b->Line() == line)
            return b.get();
    return nullptr;
}

// An existing break on the line is deleted and null returned; otherwise a new one is placed on the
// line.
TatScriptBreak *TatScriptBreaks::ToggleBreak(int line)
{
    if (TatScriptBreak *b = FindByLine(line)) {
        Delete(b);
        return nullptr;
    }
    TatScriptBreak &b = Add();
    b.SetLine(line);
    return &b;
}

// The break is out of FItems before it is destroyed at the end of the function, so lookups during
// its destructor no longer find it.
void TatScriptBreaks::Delete(TatScriptBreak *b)
{
    auto it = std::find_if(FItems.begin(), FItems.end(), [b](const auto &p) { return p.get() == b; });
    if (it == FItems.end())
        return;
    std::unique_ptr<TatScriptBreak> owned = std::move(*it);
    FItems.erase(it);
}

// The original script's breaks are reapplied before this script's own.
void TatScriptBreaks::ReapplyBreaks()
{
    if (TatScript *base = FScript.OriginalScript())
        base->Breaks().ReapplyBreaks();
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->Apply();
}

} // namespace tarn
