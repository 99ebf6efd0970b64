#pragma once
// The scripter's watches: expressions evaluated in the machine of the current script while
// it runs (the host's watch list). Each has its own debug script; failures set the status.
#include "codec/ustring.h"
#include "engine/runtime/debug_watches.h"

namespace tarn {

class TatCustomScripter;
class TatScripterWatches;

class TatScripterWatch : public TatWatchBase {
public:
    explicit TatScripterWatch(TatScripterWatches &owner);

    // A different text resets the watch and becomes its script's source.
    void SetExpression(const UString &expression);

    // Reset, then evaluate in the current script's machine: wsProcessNotAvailable when it
    // does not run, wsCompileError, wsRuntimeError, or wsEvaluated with the value.
    void Evaluate();

private:
    TatScripterWatches &FOwner;
};

class TatScripterWatches : public TatWatchList<TatScripterWatch, TatScripterWatches> {
public:
    explicit TatScripterWatches(TatCustomScripter &scripter) : FScripter(scripter) {}

    TatCustomScripter &Scripter() const { return FScripter; }
    void EvaluateAll();

private:
    TatCustomScripter &FScripter;
};

} // namespace tarn
