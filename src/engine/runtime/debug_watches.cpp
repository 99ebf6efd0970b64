#include "engine/runtime/debug_watches.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

TatDebugWatch::TatDebugWatch(TatDebugWatches &owner) : FLastResult(Variant::null()), FOwner(owner)
{
    if (TatScripterLink *scripter = owner.Machine().Scripter())
        FDebugScript = scripter->AddDebugScript();
    if (FDebugScript) {
        // The scripter may free its scripts first (when it goes away itself).
        auto previous = std::move(FDebugScript->OnDestroy);
        FDebugScript->OnDestroy = [this, previous](TatScript &s) {
            if (previous)
                previous(s);
            FDebugScript = nullptr;
        };
    }
}

TatDebugWatch::~TatDebugWatch()
{
    if (FDebugScript)
        if (TatScripterLink *scripter = FDebugScript->Scripter())
            scripter->FreeDebugScript(FDebugScript);
}

TatVirtualMachine &TatDebugWatch::Machine() const
{
    return FOwner.Machine();
}

void TatDebugWatch::SetExpression(const UString &expression)
{
    if (expression == FExpression)
        return;
    FExpression = expression;
    if (FDebugScript)
        FDebugScript->SetSourceText(FDebugScript->WatchEvaluationSource(kWatchVariableName, expression));
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::SetLastResult(const Variant &v)
{
    bool same = false;
    try {
        same = v.type() == FLastResult.type() && variantEquals(v, FLastResult);
    } catch (const std::exception &) {
        same = false; // values that do not compare (arrays) count as changed
    }
    FResultChanged = !same;
    if (!same)
        FLastResult = v;
}

void TatDebugWatch::CompileAndEvaluate()
{
    FWatchStatus = wsNotEvaluated;
    if (!Machine().Running())
        throw EAbort();
    try {
        if (!FDebugScript)
            throw EatInternalError(u"Debugger script not compiled");
        Machine().CompileDebugScript(*FDebugScript);
    } catch (const Exception &) {
        FWatchStatus = wsCompileError;
        return;
    }
    Evaluate();
}

void TatDebugWatch::Evaluate()
{
    FWatchStatus = wsNotEvaluated;
    if (!Machine().Running())
        throw EAbort();
    try {
        if (!FDebugScript)
            throw EatInternalError(u"Debugger script not compiled");
        Variant result;
        if (!Machine().RunDebugScript(*FDebugScript, &result)) {
            FWatchStatus = wsRuntimeError;
            return;
        }
        SetLastResult(result);
        FWatchStatus = wsEvaluated;
    } catch (const Exception &) {
        FWatchStatus = wsRuntimeError;
    }
}

void TatDebugWatch::FullEvaluate()
{
    FOwner.Evaluate(*this);
}

void TatDebugWatch::Reset()
{
    if (FDebugScript && !FDebugScript->Compiling())
        FDebugScript->Clear();
    FLastResult = Variant::null();
    FWatchStatus = wsNotEvaluated;
}

// ---------------------------------------------------------------------------------------

TatDebugWatch &TatDebugWatches::Add()
{
    FItems.push_back(std::make_unique<TatDebugWatch>(*this));
    return *FItems.back();
}

void TatDebugWatches::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    std::unique_ptr<TatDebugWatch> owned = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
}

void TatDebugWatches::Reset()
{
    for (const auto &w : FItems)
        w->Reset();
}

void TatDebugWatches::Evaluate(TatDebugWatch &watch)
{
    if (!watch.Enabled() || watch.Expression().empty())
        return;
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
    for (size_t i = 0; i < FItems.size(); ++i)
        Evaluate(*FItems[i]);
}

void TatDebugWatches::CompileAndEvaluateAll()
{
    for (size_t i = 0; i < FItems.size(); ++i)
        CompileAndEvaluate(*FItems[i]);
}

} // namespace tarn
