#pragma once
// Breakpoints. A breakpoint rewrites one instruction record in place into an inBreakPoint
// whose handler pauses the machine and whose successor is a saved copy of the replaced
// record, so the dispatch loop itself never tests for breakpoints. Machine breakpoints are
// made per machine; line breaks belong to a script, are kept by line number and put their
// breakpoints back on the script's machine (and on those of scripts derived from it)
// whenever the script's code is rebuilt.
#include "engine/runtime/instruction.h"

#include <memory>
#include <vector>

namespace tarn {

class TatScript;
class TatScriptBreak;
class TatScriptBreakPoints;
class TatScriptBreaks;
class TatVirtualMachine;

class TatScriptBreakPoint {
public:
    explicit TatScriptBreakPoint(TatScriptBreakPoints &owner) : FOwner(owner) {}
    // Restores the record and leaves its line break's list.
    ~TatScriptBreakPoint();
    TatScriptBreakPoint(const TatScriptBreakPoint &) = delete;
    TatScriptBreakPoint &operator=(const TatScriptBreakPoint &) = delete;

    const TSimplifiedCode &OriginalInst() const { return FOriginalInst; }
    // The record acting as breakpoint; none once removed.
    TSimplifiedCode *BreakInst() const { return FBreakInst; }
    int PassCount() const { return FPassCount; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool AutoDestroy() const { return FAutoDestroy; }
    void SetAutoDestroy(bool v) { FAutoDestroy = v; }
    TatScriptBreak *NotifyBreak() const { return FNotifyBreak; }
    TatVirtualMachine &Machine() const;

private:
    friend class TatScriptBreakPoints;
    friend class TatScriptBreak;
    enum THitKind { hkNormal, hkTemporary, hkLineBreak };
    void SetBreak(TSimplifiedCode *target, THitKind kind);
    void SetHitKind(THitKind kind);
    void Restore();
    static void NormalHit(void *bp, TatVirtualMachine &m);
    static void TempHit(void *bp, TatVirtualMachine &m);
    static void LineBreakHit(void *bp, TatVirtualMachine &m);

    TSimplifiedCode FOriginalInst;
    TSimplifiedCode *FBreakInst = nullptr;
    int FPassCount = 0;
    bool FEnabled = true;
    bool FAutoDestroy = false;
    TatScriptBreak *FNotifyBreak = nullptr;
    TatScriptBreakPoints &FOwner;
};

class TatScriptBreakPoints {
public:
    explicit TatScriptBreakPoints(TatVirtualMachine &machine) : FMachine(machine) {}
    ~TatScriptBreakPoints();
    TatScriptBreakPoints(const TatScriptBreakPoints &) = delete;
    TatScriptBreakPoints &operator=(const TatScriptBreakPoints &) = delete;

    TatVirtualMachine &Machine() const { return FMachine; }
    int Count() const { return int(FItems.size()); }
    TatScriptBreakPoint *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    // A new breakpoint that is not set anywhere yet.
    TatScriptBreakPoint &Add();

    // Never on an inPrepare: its successor on the same line carries the breakpoint instead,
    // and without one nothing is set (none is returned). An instruction that already is a
    // breakpoint keeps the one it has, which is returned.
    TatScriptBreakPoint *InsertNormalBreak(TSimplifiedCode *target);
    // Pauses once, then removes itself (run to point).
    TatScriptBreakPoint *InsertTempBreak(TSimplifiedCode *target);
    // Frees the breakpoint sitting on the instruction (inPrepare rule as above).
    bool RemoveBreakPoint(TSimplifiedCode *target);
    // The breakpoint set on an instruction of that line, none when there is none.
    TatScriptBreakPoint *BreakPointByLine(int line) const;
    // Restores the record and frees the item.
    void Free(TatScriptBreakPoint *bp);
    // Frees every breakpoint (restoring every record).
    void Clear();

private:
    static TSimplifiedCode *Carrier(TSimplifiedCode *target);
    TatScriptBreakPoint *Insert(TSimplifiedCode *target, TatScriptBreakPoint::THitKind kind, bool &made);
    friend class TatScriptBreak;

    TatVirtualMachine &FMachine;
    std::vector<std::unique_ptr<TatScriptBreakPoint>> FItems;
    // Freed breakpoints whose saved record may still be executing (a breakpoint on a call
    // removed while the callee runs): kept until the machine stops running.
    std::vector<std::unique_ptr<TatScriptBreakPoint>> FRetired;
    void Retire(std::unique_ptr<TatScriptBreakPoint> bp);
    void DropRetired();
};

class TatScriptBreak {
public:
    explicit TatScriptBreak(TatScriptBreaks &owner) : FOwner(owner) {}
    // Frees the breakpoints the line break made.
    ~TatScriptBreak();
    TatScriptBreak(const TatScriptBreak &) = delete;
    TatScriptBreak &operator=(const TatScriptBreak &) = delete;

    int Line() const { return FLine; }
    // A different line puts the breakpoints on the new line.
    void SetLine(int line);
    bool AutoDestroy() const { return FAutoDestroy; }
    // Removed after its first hit (run to line). Set it before the line.
    void SetAutoDestroy(bool v) { FAutoDestroy = v; }
    const std::vector<TatScriptBreakPoint *> &BreakList() const { return FBreakList; }
    TatScriptBreaks &Owner() const { return FOwner; }

    // Puts a breakpoint on the first instruction of the line in the machine of the owning
    // script and of every script derived from it that is compiled, solved and expanded.
    void Apply();
    void RemoveBreakPoints();

private:
    friend class TatScriptBreakPoint;
    friend class TatScriptBreakPoints;
    void Forget(TatScriptBreakPoint *bp);

    int FLine = -1;
    std::vector<TatScriptBreakPoint *> FBreakList;
    bool FAutoDestroy = false;
    TatScriptBreaks &FOwner;
};

class TatScriptBreaks {
public:
    explicit TatScriptBreaks(TatScript &script) : FScript(script) {}
    ~TatScriptBreaks();
    TatScriptBreaks(const TatScriptBreaks &) = delete;
    TatScriptBreaks &operator=(const TatScriptBreaks &) = delete;

    TatScript &Script() const { return FScript; }
    int Count() const { return int(FItems.size()); }
    TatScriptBreak *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    // A line break without a line yet (-1).
    TatScriptBreak &Add();
    TatScriptBreak *FindByLine(int line) const;
    // Removes the line break of the line, or adds one; returns the new break, none when
    // one was removed.
    TatScriptBreak *ToggleBreak(int line);
    void Delete(TatScriptBreak *b);
    // The base script's breaks first, then each of this script's own.
    void ReapplyBreaks();

private:
    TatScript &FScript;
    std::vector<std::unique_ptr<TatScriptBreak>> FItems;
};

} // namespace tarn
