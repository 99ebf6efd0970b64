#pragma once
// The scripter's watches: expressions evaluated in the machine of the current script while
// it runs (the host's watch list). Each has its own debug script; failures set the status.
#include "codec/ustring.h"
#include "engine/runtime/debug_watches.h"
#include "engine/runtime/variant.h"

#include <memory>
#include <vector>

namespace tarn {

class TatCustomScripter;
class TatScript;
class TatScripterWatches;

class TatScripterWatch {
public:
    explicit TatScripterWatch(TatScripterWatches &owner);
    ~TatScripterWatch();
    TatScripterWatch(const TatScripterWatch &) = delete;
    TatScripterWatch &operator=(const TatScripterWatch &) = delete;

    const UString &Expression() const { return FExpression; }
    // A different text resets the watch and becomes its script's source.
    void SetExpression(const UString &expression);
    TWatchStatus WatchStatus() const { return FWatchStatus; }
    const Variant &LastResult() const { return FLastResult; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TatScript *DebugScript() const { return FDebugScript; }

    // Reset, then evaluate in the current script's machine: wsProcessNotAvailable when it
    // does not run, wsCompileError, wsRuntimeError, or wsEvaluated with the value.
    void Evaluate();
    void Reset();

private:
    UString FExpression;
    TatScript *FDebugScript = nullptr;
    bool FEnabled = true;
    TWatchStatus FWatchStatus = wsNotEvaluated;
    Variant FLastResult;
    TatScripterWatches &FOwner;
};

class TatScripterWatches {
public:
    explicit TatScripterWatches(TatCustomScripter &scripter) : FScripter(scripter) {}
    TatScripterWatches(const TatScripterWatches &) = delete;
    TatScripterWatches &operator=(const TatScripterWatches &) = delete;

    TatCustomScripter &Scripter() const { return FScripter; }
    int Count() const { return int(FItems.size()); }
    TatScripterWatch *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    TatScripterWatch &Add();
    void Delete(int i);
    void Clear() { FItems.clear(); }
    void EvaluateAll();

private:
    TatCustomScripter &FScripter;
    std::vector<std::unique_ptr<TatScripterWatch>> FItems;
};

} // namespace tarn
