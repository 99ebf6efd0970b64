#pragma once
// Watches: each expression is compiled into a small debug script against the routine of the
// paused frame and run on that frame, so it sees the routine's locals and the script's
// globals as they are now. Failures never reach the host; they set the status. A machine
// keeps its own watches here; the scripter's (engine/host) build on the same base and list.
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

class TatScripterLink;
class TatDebugWatches;

// What a machine's watch and a scripter's watch share: the expression, the watch script it is
// compiled into (added to the scripter with the watch; the scripter may free it first), the
// last value and the status, and the two steps of an evaluation.
class TatWatchBase {
public:
    TatWatchBase(const TatWatchBase &) = delete;
    TatWatchBase &operator=(const TatWatchBase &) = delete;

    const UString &Expression() const { return FExpression; }
    TatScript *DebugScript() const { return FDebugScript; }
    TWatchStatus WatchStatus() const { return FWatchStatus; }
    const Variant &LastResult() const { return FLastResult; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }

    // Clears the watch script (unless it is being compiled), the last result and the status.
    void Reset();

protected:
    // No scripter, or one that cannot make scripts: the watch has no script.
    explicit TatWatchBase(TatScripterLink *scripter);
    ~TatWatchBase();

    // Stores the text and makes it the watch script's source.
    void AssignExpression(const UString &expression);
    // Compiles the watch script in the paused context of the machine; false with
    // wsCompileError when that fails.
    bool CompileIn(TatVirtualMachine &machine);
    // Runs the compiled watch script on the machine's paused frame; false with
    // wsRuntimeError when that fails, otherwise the value in result.
    bool RunIn(TatVirtualMachine &machine, Variant &result);

    UString FExpression;
    TatScript *FDebugScript = nullptr;
    Variant FLastResult;
    TWatchStatus FWatchStatus = wsNotEvaluated;
    bool FEnabled = true;

private:
    TatScripterLink *FScripter; // the one that made the watch script frees it
};

// An owned, ordered list of watches; each is made with a reference to its list.
template <class Watch, class List>
class TatWatchList {
public:
    TatWatchList() = default;
    TatWatchList(const TatWatchList &) = delete;
    TatWatchList &operator=(const TatWatchList &) = delete;

    int Count() const { return int(FItems.size()); }
    Watch *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    Watch &Add()
    {
        FItems.push_back(std::make_unique<Watch>(static_cast<List &>(*this)));
        return *FItems.back();
    }
    // The watch leaves the list before it is destroyed (and hands its script back).
    void Delete(int i)
    {
        if (i < 0 || i >= Count())
            return;
        std::unique_ptr<Watch> owned = std::move(FItems[size_t(i)]);
        FItems.erase(FItems.begin() + i);
    }
    void Clear() { FItems.clear(); }

protected:
    ~TatWatchList() = default;

    std::vector<std::unique_ptr<Watch>> FItems;
};

class TatDebugWatch : public TatWatchBase {
public:
    explicit TatDebugWatch(TatDebugWatches &owner);

    // A different text becomes the watch script's source and the status wsNotEvaluated.
    void SetExpression(const UString &expression);
    // False when the last result has the type and value of the one before.
    bool ResultChanged() const { return FResultChanged; }
    bool AlwaysCompile() const { return FAlwaysCompile; }
    void SetAlwaysCompile(bool v) { FAlwaysCompile = v; }

    // Compile in the paused context, then evaluate; a failure sets the status. Both raise
    // the silent abort when the machine does not run.
    void CompileAndEvaluate();
    void Evaluate();
    // The collection's evaluation of this watch.
    void FullEvaluate();

private:
    void SetLastResult(const Variant &v);
    // Starts a step: the status wsNotEvaluated, the silent abort when the machine does not run.
    void BeginStep();
    TatVirtualMachine &Machine() const;

    bool FAlwaysCompile = true;
    bool FResultChanged = false;
    TatDebugWatches &FOwner;
};

class TatDebugWatches : public TatWatchList<TatDebugWatch, TatDebugWatches> {
public:
    explicit TatDebugWatches(TatVirtualMachine &machine) : FMachine(machine) {}

    TatVirtualMachine &Machine() const { return FMachine; }
    void Reset();
    // Nothing for a disabled watch or an empty expression; compiles first when it must
    // (AlwaysCompile or not evaluated yet).
    void Evaluate(TatDebugWatch &watch);
    void CompileAndEvaluate(TatDebugWatch &watch);
    void EvaluateAll();
    void CompileAndEvaluateAll();

private:
    TatVirtualMachine &FMachine;
};

} // namespace tarn
