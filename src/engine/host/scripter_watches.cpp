/*
 * Evaluates watch expressions in the machine of the scripter's current script, each watch through
 * its own debug script; EvaluateAll does this for every watch in list order, and each evaluation
 * resets the watch before any check.
 */
#include "engine/host/scripter_watches.h"

#include "engine/host/scripter.h"

namespace tarn {

TatScripterWatch::TatScripterWatch(TatScripterWatches &owner) : TatWatchBase(&owner.Scripter()), FOwner(owner)
{
    Reset();
}

void TatScripterWatch::SetExpression(const UString &expression)
{
    if (expression == FExpression)
        return;
    Reset();
    AssignExpression(expression);
}

void TatScripterWatch::Evaluate()
{
    Reset();
    TatScript *current = FOwner.Scripter().CurrentScript();
    TatVirtualMachine *m = current ? current->VirtualMachine() : nullptr;
    // Without a current script, a machine or an enabled watch, nothing beyond Reset happens.
    if (!m || !FEnabled)
        return;
    if (!m->Running() || !FDebugScript) {
        FWatchStatus = wsProcessNotAvailable;
        return;
    }
    Variant result;
    if (!CompileIn(*m) || !RunIn(*m, result))
        return;
    FLastResult = result;
    FWatchStatus = wsEvaluated;
}

void TatScripterWatches::EvaluateAll()
{
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->Evaluate();
}

} // namespace tarn
