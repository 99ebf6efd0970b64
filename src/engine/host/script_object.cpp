#include "engine/host/script_object.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/virtual_machine.h"

#include <unordered_map>
#include <unordered_set>

namespace tarn {

const TScriptObjectTexts kScriptObjectTexts{
    u"Cannot creat script-based object: Scripter property of machine is not specified.",
    u"Cannot create script-based object: CurrentClass not specified.",
    u"Cannot create script-based object: BaseScript not assigned.",
};
const TScriptObjectTexts kScriptFormTexts{
    u"Cannot creat script form: Scripter property of machine is not specified.",
    u"Cannot create script form: CurrentClass not specified.",
    u"Cannot create script form: BaseScript not assigned.",
};

namespace {

// Run script -> the object it runs for, and back. UI thread only, like every script run.
std::unordered_map<const TatScript *, TObject *> &runObjects()
{
    static std::unordered_map<const TatScript *, TObject *> map;
    return map;
}
std::unordered_map<const TObject *, TatScript *> &objectScripts()
{
    static std::unordered_map<const TObject *, TatScript *> map;
    return map;
}

std::unordered_map<TClass, TScriptObjectConstructor> &constructors()
{
    static std::unordered_map<TClass, TScriptObjectConstructor> map{
        {TScriptBaseObject::StaticClass(), [] { return new TScriptBaseObject; }}};
    return map;
}

TDeferredCall &deferredCall()
{
    static TDeferredCall post;
    return post;
}

// Run scripts freed during a run of their own machine, destroyed once it has ended.
std::unordered_set<TatScript *> &pendingScripts()
{
    static std::unordered_set<TatScript *> set;
    return set;
}

void destroyNow(TatScript *script)
{
    auto *scripter = dynamic_cast<TatCustomScripter *>(script->Scripter());
    const int index = scripter ? scripter->Scripts().IndexOf(script) : -1;
    if (index >= 0)
        scripter->Scripts().Delete(index);
}

// Destroys the waiting scripts whose machine is idle (none of them is on the call stack then).
void flushPending()
{
    std::vector<TatScript *> ready;
    for (TatScript *s : pendingScripts())
        if (!RunScriptBusy(s))
            ready.push_back(s);
    for (TatScript *s : ready)
        if (pendingScripts().erase(s))
            destroyNow(s);
}

void deferDestruction(TatScript *script)
{
    if (!pendingScripts().insert(script).second)
        return;
    // A scripter that goes first takes the script with it.
    auto previousDestroy = script->OnDestroy;
    script->OnDestroy = [previousDestroy](TatScript &s) {
        pendingScripts().erase(&s);
        if (previousDestroy)
            previousDestroy(s);
    };
    // The end of the run (the machine reports it from inside its own epilogue) is only the
    // moment to post the destruction: it happens after the stack has unwound.
    TatVirtualMachine *vm = script->VirtualMachine();
    auto previousRunning = vm->OnRunningChanged;
    vm->OnRunningChanged = [script, previousRunning](TatVirtualMachine &m) {
        if (previousRunning)
            previousRunning(m);
        if (m.Running() || !deferredCall())
            return;
        deferredCall()([script] {
            if (pendingScripts().count(script) && !RunScriptBusy(script)) {
                pendingScripts().erase(script);
                destroyNow(script);
            }
        });
    };
}

TScriptFormFactory *&formFactory()
{
    static TScriptFormFactory *factory = nullptr;
    return factory;
}

// Generic, so that code compiled against the base script's internal object works unchanged
// in every run script it is loaded into.
void selfGetter(void *, TatVirtualMachine &m)
{
    m.ReturnOutputArg(ObjectToVariant(RunScriptObject(&m.Script())));
}

} // namespace

TScriptFormFactory *ScriptFormFactory()
{
    return formFactory();
}

void SetScriptFormFactory(TScriptFormFactory *factory)
{
    formFactory() = factory;
}

void RegisterScriptObjectConstructor(TClass cls, TScriptObjectConstructor constructor)
{
    constructors()[cls] = constructor;
}

TScriptBaseObject *ConstructScriptObject(TClass cls)
{
    auto it = constructors().find(cls);
    return it == constructors().end() ? nullptr : it->second();
}

TObject *RunScriptObject(const TatScript *script)
{
    auto it = runObjects().find(script);
    return it == runObjects().end() ? nullptr : it->second;
}

TatScript *ObjectRunScript(const TObject *object)
{
    auto it = objectScripts().find(object);
    return it == objectScripts().end() ? nullptr : it->second;
}

void DefineSelfProperty(TatCustomScripter &scripter, const TatScript &script)
{
    TatObject *internal = scripter.ScriptIntInstance(script);
    if (internal && internal->atClass() && !internal->atClass()->PropertyByName(u"Self"))
        internal->atClass()->DefineProp(u"Self", tkVariant, TMachineProc{&selfGetter, nullptr}, {});
}

TatScript &BuildRunScript(TatVirtualMachine &machine, TObject *object, TatScriptBehavior behavior,
                          const TScriptObjectTexts &texts, const std::function<void(TClass)> &setClass)
{
    auto *scripter = dynamic_cast<TatCustomScripter *>(machine.Script().Scripter());
    if (!scripter)
        machine.RuntimeError(texts.NoScripter);
    TatClass *cls = CurrentRegistryClass(machine);
    if (!cls)
        machine.RuntimeError(texts.NoCurrentClass);
    TatScript *base = cls->BaseScript();
    if (!base)
        machine.RuntimeError(texts.NoBaseScript);
    if (base->CodeStream().empty()) {
        TBytes unused; // compiling writes the script's own stream
        base->SaveCodeToStream(unused);
    }
    if (setClass)
        setClass(cls->ClassRef());

    flushPending();
    TatScript &run = scripter->Scripts().Add();
    try {
        run.SetSourceCode(base->SourceCode());
        // The base script's code names its default instances by position, so the run script
        // gets the same ones in the same order; the one of the script's class (a design-time
        // stand-in of a form script) becomes the object itself.
        const UString className = base->ScriptInfo().ScriptClassName();
        const TatObjects &baseInstances = scripter->ScriptDefInstances(*base);
        bool objectAdded = false;
        for (int i = 1; i < baseInstances.Count(); ++i) {
            const TatObject *item = baseInstances.GetItem(i);
            if (item->atClass() && SameText(item->atClass()->Name(), className)) {
                scripter->ScriptUsesObject(run, object, {}, className);
                objectAdded = true;
            } else {
                scripter->ScriptUsesObject(run, item->Instance(), item->Name(),
                                           item->atClass() ? item->atClass()->Name() : UString());
            }
        }
        if (!objectAdded)
            scripter->ScriptUsesObject(run, object, {}, className);
        DefineSelfProperty(*scripter, run);
        // The base script's code names the members of its internal object by position; the
        // run script's internal object gets the same ones in the same order.
        TatObject *baseInternal = scripter->ScriptIntInstance(*base);
        TatObject *runInternal = scripter->ScriptIntInstance(run);
        if (baseInternal && runInternal && baseInternal->atClass() && runInternal->atClass()) {
            const TatClass &from = *baseInternal->atClass();
            TatClass &to = *runInternal->atClass();
            for (int i = 0; i < from.Properties().Count(); ++i) {
                const TatProperty &p = *from.Properties()[i];
                if (!to.PropertyByName(p.Name()))
                    to.SetProp(p.Name(), p.DataType, p.Getter, p.Setter, p.PropertyClass, false, p.IndexCount);
            }
        }
        run.LoadCodeFromStream(base->CodeStream());
        run.ScriptInfo().SetBehavior(behavior);
        run.SetOriginalScript(base);
    } catch (...) {
        FreeRunScript(&run);
        throw;
    }
    runObjects()[&run] = object;
    objectScripts()[object] = &run;
    auto previous = run.OnDestroy;
    run.OnDestroy = [previous](TatScript &s) {
        ForgetRunScript(s);
        if (previous)
            previous(s);
    };
    return run;
}

void ForgetRunScript(TatScript &script)
{
    auto it = runObjects().find(&script);
    if (it == runObjects().end())
        return;
    TObject *object = it->second;
    runObjects().erase(it);
    objectScripts().erase(object);
    if (auto *o = dynamic_cast<TScriptBaseObject *>(object)) {
        o->FRunScript = nullptr;
        if (!o->FDestroying)
            delete o;
    } else if (auto *form = dynamic_cast<IScriptBasedForm *>(object)) {
        form->SetRunScript(nullptr);
    }
}

bool RunScriptBusy(const TatScript *script)
{
    const TatVirtualMachine *vm = script ? script->VirtualMachine() : nullptr;
    return vm && (vm->Running() || vm->Paused());
}

void SetDeferredCall(TDeferredCall post)
{
    deferredCall() = std::move(post);
}

int PendingRunScriptCount()
{
    return int(pendingScripts().size());
}

void FreeRunScript(TatScript *script)
{
    flushPending();
    if (!script)
        return;
    if (RunScriptBusy(script)) {
        // Its object is going away: the script must no longer lead to it.
        ForgetRunScript(*script);
        deferDestruction(script);
        return;
    }
    destroyNow(script);
}

bool FreeScriptedObject(TObject *object)
{
    if (!object)
        return false;
    if (dynamic_cast<IScriptBasedForm *>(object) && RunScriptBusy(ObjectRunScript(object)))
        if (TScriptFormFactory *factory = ScriptFormFactory(); factory && factory->ReleaseBusyForm(object))
            return false;
    delete object;
    return true;
}

// ---- TScriptBaseObject ----------------------------------------------------------------------

TScriptBaseObject::~TScriptBaseObject()
{
    FDestroying = true;
    TatScript *run = FRunScript;
    FRunScript = nullptr;
    FreeRunScript(run);
}

TClass TScriptBaseObject::ClassType() const noexcept
{
    return FScriptClass ? FScriptClass : StaticClass();
}

void TScriptBaseObject::CreateFromScript(TatVirtualMachine &machine)
{
    FRunScript = &BuildRunScript(machine, this, sbClass, kScriptObjectTexts, [this](TClass c) {
        if (c && c->InheritsFrom(StaticClass()))
            FScriptClass = c;
    });
    // The instance's initialisation.
    if (TatVirtualMachine *vm = FRunScript->VirtualMachine())
        vm->Execute();
}

} // namespace tarn
