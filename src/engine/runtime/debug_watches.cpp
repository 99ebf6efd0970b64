/*
 * Evaluates debugger watches by compiling each expression into a debug script from the scripter
 * and running it on the paused machine. The base class shares the script's lifetime with the
 * scripter and chains an OnDestroy handler, so it forgets a script that the scripter frees first.
 * For each watch, the list chooses between compiling again and only running again. Each step first
 * resets the status and raises EAbort when the machine is not running; compile and run errors set
 * the status instead of propagating.
 */
#include "engine/runtime/debug_watches.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

TatWatchBase::TatWatchBase(TatScripterLink *scripter) : FLastResult(Variant::null()), FScripter(scripter)
{
    if (scripter)
        FDebugScript = scripter->AddDebugScript();
    if (FDebugScript) {
        // The scripter may free its scripts first (when it goes away itself).
        auto previous = std::move(FDebugScript->OnDestroy);
        // Calls any earlier handler, then clears the pointer so the destructor does not hand back
        // a script that is already gone.
        FDebugScript->OnDestroy = [this, previous](TatScript &s) {
            if (previous)
                previous(s);
            FDebugScript = nullptr;
        };
    }
}

TatWatchBase::~TatWatchBase()
{
    // Only a script that still exists is handed back to the scripter that made it.
    if (FDebugScript)
        FScripter->FreeDebugScript(FDebugScript);
}

void TatWatchBase::Reset()
{
    // A script in the middle of compiling is left alone; only the result and status are cleared.
    if (FDebugScript && !FDebugScript->Compiling())
        FDebugScript->Clear();
    FLastResult = Variant::null();
    FWatchStatus = wsNotEvaluated;
}

void TatWatchBase::AssignExpression(const UString &expression)
{
    FExpression = expression;
    if (FDebugScript)
        FDebugScript->SetSourceText(FDebugScript->WatchEvaluationSource(kWatchVariableName, expression));
}

bool TatWatchBase::CompileIn(TatVirtualMachine &machine)
{
    try {
        // Thrown inside the try so it is caught below and ends as wsCompileError, like any other
        // compile failure.
        if (!FDebugScript)
            throw EatInternalError(u"Debugger script not compiled");
        machine.CompileDebugScript(*FDebugScript);
        return true;
    } catch (const Exception &) {
        FWatchStatus = wsCompileError;
        return false;
    }
}

bool TatWatchBase::RunIn(TatVirtualMachine &machine, Variant &result)
{
    try {
        if (!FDebugScript)
            throw EatInternalError(u"Debugger script not compiled");
        // A false return and a caught Exception both end as wsRuntimeError.
        if (machine.RunDebugScript(*FDebugScript, &result))
            return true;
    } catch (const Exception &) {
    }
    FWatchStatus = wsRuntimeError;
    return false;
}

// ---------------------------------------------------------------------------------------

TatDebugWatch::TatDebugWatch(TatDebugWatches &owner) : TatWatchBase(owner.Machine().Scripter()), FOwner(owner)
{
}

TatVirtualMachine &TatDebugWatch::Machine() const
{
    return FOwner.Machine();
}

void TatDebugWatch::SetExpression(const UString &expression)
{
    if (expression == FExpression)
        return;
    AssignExpression(expression);
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::SetLastResult(const Variant &v)
{
    bool same = false;
    try {
        // Types are compared first, so values of different types count as changed without calling
        // variantEquals.
        same = v.type() == FLastResult.type() && variantEquals(v, FLastResult);
    } catch (const std::exception &) {
        same = false; // values that do not compare (arrays) count as changed
    }
    FResultChanged = !same;
    // The stored value is replaced only when it changed.
    if (!same)
        FLastResult = v;
}

void TatDebugWatch::BeginStep()
{
    FWatchStatus = wsNotEvaluated;
    if (!Machine().Running())
        throw EAbort();
}

void TatDebugWatch::CompileAndEvaluate()
{
    // Evaluate calls BeginStep again, so a successful compile still leaves the status
    // wsNotEvaluated until the run finishes.
    BeginStep();
    if (CompileIn(Machine()))
        Evaluate();
}

void TatDebugWatch::Evaluate()
{
    BeginStep();
    Variant result;
    if (!RunIn(Machine(), result))
        return;
    SetLastResult(result);
    FWatchStatus = wsEvaluated;
}

void TatDebugWatch::FullEvaluate()
{
    FOwner.Evaluate(*this);
}

// ---------------------------------------------------------------------------------------

void TatDebugWatches::Reset()
{
    for (const auto &w : FItems)
        w->Reset();
}

void TatDebugWatches::Evaluate(TatDebugWatch &watch)
{
    if (!watch.Enabled() || watch.Expression().empty())
        return;
    // wsNotEvaluated follows a new expression or a Reset, so those force a compile even without
    // AlwaysCompile.
    if (watch.AlwaysCompile() || watch.WatchStatus() == wsNotEvaluated)
        watch.CompileAndEvaluate();
    else
        watch.Evaluate();
}

void TatDebugWatches::CompileAndEvaluate(TatDebugWatch &watch)
{
    if (watch.Enabled() && !watch.Expression().empty())
        watch.CompileAndEvaluate();
}

void TatDebugWatches::EvaluateAll()
{
    // An index loop over FItems, calling Evaluate for each watch in list order.
    for (size_t i = 0; i < FItems.size(); ++i)
        Evaluate(*FItems[i]);
}

void TatDebugWatches::CompileAndEvaluateAll()
{
    for (size_t i = 0; i < FItems.size(); ++i)
        CompileAndEvaluate(*FItems[i]);
}

} // namespace tarn
