// The scripter's debugger side: the paused flag of all machines, debug scripts for watches
// and in-process runs, and the objects such a script sees while it is compiled.
#include "engine/host/scripter.h"

namespace tarn {

void TatCustomScripter::SetPaused(bool value)
{
    for (const auto &s : *FScripts)
        if (TatVirtualMachine *m = s->VirtualMachine())
            m->SetPausedFlag(value);
    if (Running())
        DoSingleDebugHook();
}

bool TatCustomScripter::InProcessExecute(const UString &scriptText)
{
    if (!FCurrentScript || !FCurrentScript->VirtualMachine())
        return false;
    FCurrentScript->VirtualMachine()->InProcessExecute(scriptText);
    return true;
}

TatScript *TatCustomScripter::AddDebugScript()
{
    TatScript &script = FScripts->Add();
    script.SetIsDebugScript(true);
    return &script;
}

void TatCustomScripter::FreeDebugScript(TatScript *script)
{
    FDebugContexts.erase(script);
    FScripts->Delete(FScripts->IndexOf(script));
}

void TatCustomScripter::SetDebugContext(TatScript &debug, TatScript *running)
{
    if (running && running != &debug)
        FDebugContexts[&debug] = running;
    else
        FDebugContexts.erase(&debug);
}

} // namespace tarn
