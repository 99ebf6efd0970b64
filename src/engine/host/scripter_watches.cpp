#include "engine/host/scripter_watches.h"

#include "engine/host/scripter.h"
#include "engine/runtime/errors.h"

namespace tarn {

TatScripterWatch::TatScripterWatch(TatScripterWatches &owner) : FLastResult(Variant::null()), FOwner(owner)
{
    FDebugScript = owner.Scripter().AddDebugScript();
    if (FDebugScript) {
        auto previous = std::move(FDebugScript->OnDestroy);
        FDebugScript->OnDestroy = [this, previous](TatScript &s) {
            if (previous)
                previous(s);
            FDebugScript = nullptr;
        };
    }
    Reset();
}

TatScripterWatch::~TatScripterWatch()
{
    if (FDebugScript)
        FOwner.Scripter().FreeDebugScript(FDebugScript);
}

void TatScripterWatch::Reset()
{
    if (FDebugScript && !FDebugScript->Compiling())
        FDebugScript->Clear();
    FLastResult = Variant::null();
    FWatchStatus = wsNotEvaluated;
}

void TatScripterWatch::SetExpression(const UString &expression)
{
    if (expression == FExpression)
        return;
    Reset();
    FExpression = expression;
    if (FDebugScript)
        FDebugScript->SetSourceText(FDebugScript->WatchEvaluationSource(kWatchVariableName, expression));
}

void TatScripterWatch::Evaluate()
{
    Reset();
    TatScript *current = FOwner.Scripter().CurrentScript();
    TatVirtualMachine *m = current ? current->VirtualMachine() : nullptr;
    if (!m || !FEnabled)
        return;
    if (!m->Running() || !FDebugScript) {
        FWatchStatus = wsProcessNotAvailable;
        return;
    }
    try {
        m->CompileDebugScript(*FDebugScript);
    } catch (const Exception &) {
        FWatchStatus = wsCompileError;
        return;
    }
    try {
        Variant result;
        if (!m->RunDebugScript(*FDebugScript, &result)) {
            FWatchStatus = wsRuntimeError;
            return;
        }
        FLastResult = result;
        FWatchStatus = wsEvaluated;
    } catch (const Exception &) {
        FWatchStatus = wsRuntimeError;
    }
}

TatScripterWatch &TatScripterWatches::Add()
{
    FItems.push_back(std::make_unique<TatScripterWatch>(*this));
    return *FItems.back();
}

void TatScripterWatches::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    std::unique_ptr<TatScripterWatch> owned = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
}

void TatScripterWatches::EvaluateAll()
{
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->Evaluate();
}

} // namespace tarn
