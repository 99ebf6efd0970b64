#pragma once
// Objects made from class and form scripts. A script declaring {$CLASS name} becomes a registry
// class other scripts instantiate with Name.Create; each instance gets its own run script: a
// new script of the scripter holding the base script's compiled code (loaded, not compiled
// again) and derived from it, so breakpoints of the base script apply. Routines, globals and
// the main block run in that run script, so instances never share state.
//
// Form scripts ({$FORM name, file}) are made the same way by a form factory the desktop side
// installs (engine/qt/script_form.h); this layer only knows the form through IScriptBasedForm.
#include "codec/ustring.h"
#include "engine/host/component.h"
#include "engine/host/script_based_library.h"
#include "engine/runtime/script_info.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarn {

class TatCustomScripter;
class TatScript;
class TatVirtualMachine;

// What a script form offers the engine, whatever toolkit draws it.
class IScriptBasedForm {
public:
    virtual ~IScriptBasedForm() = default;
    virtual void SetOnReadState(std::function<void()> callback) = 0;
    // "Name=Value" lines applied to the form after its description was read.
    virtual std::vector<UString> &GetSaveProps() = 0;
    // "Component.Event=Routine" lines bound to the run script after reading.
    virtual std::vector<UString> &GetSaveEvents() = 0;
    virtual TObject *GetFormComponent() = 0;
    virtual TatScript *GetRunScript() const = 0;
    // The form owns the script from here on; none tells the form its script is gone.
    virtual void SetRunScript(TatScript *script) = 0;
};

class TScriptBaseObject : public TPersistent {
public:
    static TClass StaticClass() noexcept
    {
        static const TatHostClass cls(u"TScriptBaseObject", TPersistent::StaticClass());
        return &cls;
    }
    TScriptBaseObject() = default;
    ~TScriptBaseObject() override;
    TScriptBaseObject(const TScriptBaseObject &) = delete;
    TScriptBaseObject &operator=(const TScriptBaseObject &) = delete;

    // Builds the run script for the class the machine is calling (its CurrentClass) and runs
    // its main block once. Failures are run-time errors of the calling script.
    virtual void CreateFromScript(TatVirtualMachine &machine);
    TatScript *RunScript() const { return FRunScript; }
    // Named after the script's class, so late-bound calls find the script's members.
    TClass ClassType() const noexcept override;

private:
    friend void ForgetRunScript(TatScript &script);
    bool FDestroying = false;
    TatScript *FRunScript = nullptr; // owned: an item of the scripter's scripts
    TClass FScriptClass = nullptr;
};

// The creation errors of the two kinds of script objects.
struct TScriptObjectTexts {
    const char16_t *NoScripter;
    const char16_t *NoCurrentClass;
    const char16_t *NoBaseScript;
};
extern const TScriptObjectTexts kScriptObjectTexts;
extern const TScriptObjectTexts kScriptFormTexts;

// Steps shared by script objects and script forms: a new script of the calling machine's
// scripter with the base script's source and compiled code, derived from it, with `object`
// as its default instance (class named by the script's class name) and "Self" returning it.
// The run script is recorded as the script `object` runs in.
// `setClass` learns the object's class (the script's) before the object is added.
TatScript &BuildRunScript(TatVirtualMachine &machine, TObject *object, TatScriptBehavior behavior,
                          const TScriptObjectTexts &texts, const std::function<void(TClass)> &setClass);
// Scripts make script objects of ScriptBaseObjectClass through these (TScriptBaseObject is
// known; a descendant registers its own).
using TScriptObjectConstructor = TScriptBaseObject *(*)();
void RegisterScriptObjectConstructor(TClass cls, TScriptObjectConstructor constructor);
TScriptBaseObject *ConstructScriptObject(TClass cls);
// The read-only "Self" of a script's internal object: the object its run script runs for.
void DefineSelfProperty(TatCustomScripter &scripter, const TatScript &script);
// The object a run script runs for (none for other scripts), and back.
TObject *RunScriptObject(const TatScript *script);
TatScript *ObjectRunScript(const TObject *object);
// Forgets the run script of an object (it is going away); frees a script object whose run
// script is destroyed first.
void ForgetRunScript(TatScript &script);
// Removes the run script from its scripter and frees it. While the script's machine is running
// or paused (the object freed from inside one of its own routines, or while that routine
// waits), the script is only forgotten by its object now and destroyed once the run has ended.
void FreeRunScript(TatScript *script);
// Whether the run script's machine is in a run (running or paused): destroying it now would
// pull the script from under its own machine.
bool RunScriptBusy(const TatScript *script);
// How destruction waits for the run to unwind: the desktop side posts the action to its event
// loop. Without one, the waiting scripts are destroyed at the next script-object creation or
// free, or with their scripter.
using TDeferredCall = std::function<void(std::function<void()>)>;
void SetDeferredCall(TDeferredCall post);
// Run scripts waiting for their run to end before they are destroyed.
int PendingRunScriptCount();

// The form factory of the process (the desktop side installs one at start-up).
class TScriptFormFactory {
public:
    virtual ~TScriptFormFactory() = default;
    virtual TObject *CreateScriptForm(TObject *owner, TatVirtualMachine &machine) = 0;
    // While the form script compiles: make its components known to the compiler (members of
    // the script's internal object and of the script's class) from the form description.
    virtual void PrepareFormClass(TatCustomScripter &scripter, TatScript &script, const UString &className,
                                  const UString &formResource) = 0;
    // The process-wide default script-form class (none until the desktop side sets one).
    virtual TClass DefaultScriptFormClass() const = 0;
    // Whether objects of the class offer IScriptBasedForm.
    virtual bool ImplementsScriptBasedForm(TClass cls) const = 0;
    // A script frees a form whose run script is in a run: the form must outlive the run (its
    // widgets may be emitting the very signal that runs it). Hides it and destroys it later;
    // false when `form` is not a script form of this factory.
    virtual bool ReleaseBusyForm(TObject *form) = 0;
};
TScriptFormFactory *ScriptFormFactory();
void SetScriptFormFactory(TScriptFormFactory *factory);

// A script's Free of `object`: a script form in a run is released later through the factory;
// everything else is deleted now. Returns true when the object was deleted now.
bool FreeScriptedObject(TObject *object);

} // namespace tarn
