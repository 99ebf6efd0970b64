#pragma once
// Watches of a machine: each expression is compiled into a small debug script against the
// routine of the paused frame and run on that frame, so it sees the routine's locals and
// the script's globals as they are now. Failures never reach the host; they set the status.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

#include <memory>
#include <vector>

namespace tarn {

class TatScript;
class TatVirtualMachine;

enum TWatchStatus { wsNotEvaluated, wsEvaluated, wsCompileError, wsRuntimeError, wsProcessNotAvailable };

// The variable a watch script assigns the expression to.
inline constexpr const char16_t *kWatchVariableName = u"_TatDebugWatch_expression_";

class TatDebugWatches;

class TatDebugWatch {
public:
    explicit TatDebugWatch(TatDebugWatches &owner);
    ~TatDebugWatch();
    TatDebugWatch(const TatDebugWatch &) = delete;
    TatDebugWatch &operator=(const TatDebugWatch &) = delete;

    const UString &Expression() const { return FExpression; }
    // A different text becomes the watch script's source and the status wsNotEvaluated.
    void SetExpression(const UString &expression);
    TatScript *DebugScript() const { return FDebugScript; }
    TWatchStatus WatchStatus() const { return FWatchStatus; }
    const Variant &LastResult() const { return FLastResult; }
    // False when the last result has the type and value of the one before.
    bool ResultChanged() const { return FResultChanged; }
    bool AlwaysCompile() const { return FAlwaysCompile; }
    void SetAlwaysCompile(bool v) { FAlwaysCompile = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }

    // Compile in the paused context, then evaluate; a failure sets the status. Both raise
    // the silent abort when the machine does not run.
    void CompileAndEvaluate();
    void Evaluate();
    // The collection's evaluation of this watch.
    void FullEvaluate();
    void Reset();

private:
    void SetLastResult(const Variant &v);
    TatVirtualMachine &Machine() const;

    UString FExpression;
    TatScript *FDebugScript = nullptr;
    Variant FLastResult;
    TWatchStatus FWatchStatus = wsNotEvaluated;
    bool FAlwaysCompile = true;
    bool FEnabled = true;
    bool FResultChanged = false;
    TatDebugWatches &FOwner;
};

class TatDebugWatches {
public:
    explicit TatDebugWatches(TatVirtualMachine &machine) : FMachine(machine) {}
    TatDebugWatches(const TatDebugWatches &) = delete;
    TatDebugWatches &operator=(const TatDebugWatches &) = delete;

    TatVirtualMachine &Machine() const { return FMachine; }
    int Count() const { return int(FItems.size()); }
    TatDebugWatch *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    TatDebugWatch &Add();
    void Delete(int i);
    void Clear() { FItems.clear(); }
    void Reset();
    // Nothing for a disabled watch or an empty expression; compiles first when it must
    // (AlwaysCompile or not evaluated yet).
    void Evaluate(TatDebugWatch &watch);
    void CompileAndEvaluate(TatDebugWatch &watch);
    void EvaluateAll();
    void CompileAndEvaluateAll();

private:
    TatVirtualMachine &FMachine;
    std::vector<std::unique_ptr<TatDebugWatch>> FItems;
};

} // namespace tarn
