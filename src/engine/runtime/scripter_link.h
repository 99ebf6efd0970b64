#pragma once
// What the runtime needs from the scripter and its class registry, as a narrow interface.
// The scripter component (engine/host) implements it; the runtime never sees its classes,
// only opaque TatClass pointers handed back and forth.
#include "codec/ustring.h"
#include "engine/runtime/compile_stamp.h"
#include "engine/runtime/instruction.h"

#include <memory>
#include <vector>

namespace tarn {

class TatClass; // a registry class; defined by the host layer
class TatObject;  // a default instance (host layer)
class TatObjects; // a list of default instances (host layer)
class TObject;    // a host object (host layer)
class TatScript;
class TatVirtualMachine;
class TatRoutineInfo;
class TatRunControl;
class Variant;

// One registry class that exists only as the implied result class of a member (an implicit
// class): stored with compiled code so that loading can re-create it in another scripter.
struct TatImplicitClassRecord {
    int ClassIndex = 0;        // position of the class in the registry
    int ElementIndex = 0;      // the member implying it
    bool ElementIsMethod = false;
    UString ClassName;
    UString ElementName;
    int ElementClassIndex = 0; // the class that owns the member
    UString ElementClassName;
};

// The default property of an object's registered class (element access a[i] on objects).
struct TatDefaultProperty {
    TMachineProc Getter;
    TMachineProc Setter;
    int IndexCount = 0;
};

// The objects made visible to one script: its default instances, the first of which is its
// internal object, whose class carries the objects added to that script alone. The host
// layer makes them for each script (TatScripterLink::CreateScriptObjects); the script owns
// them and frees them with itself.
class TatScriptObjects {
public:
    virtual ~TatScriptObjects() = default;
    virtual TatObjects &DefInstances() = 0;
    virtual TatObject *IntInstance() = 0;
    // Adds a default instance and returns its registry class.
    virtual TatClass *UsesObject(TObject *object, const UString &name, const UString &className) = 0;
    // Removes the default instance of that class (the internal object stays).
    virtual void UnuseObject(UStringView className) = 0;
    // A read-only object property of the internal object's class, and its removal.
    virtual void AddObject(const UString &name, TObject *object) = 0;
    virtual void RemoveObject(UStringView name) = 0;
};

class TatScripterLink {
public:
    virtual ~TatScripterLink() = default;

    // --- class registry -------------------------------------------------------------
    virtual int ClassCount() const = 0;
    virtual TatClass *ClassByIndex(int index) const = 0; // none when out of range
    virtual UString ClassName(const TatClass *cls) const = 0;
    // Case-insensitive lookup of a registered class; the default walks the registry.
    virtual TatClass *FindClass(const UString &name) const;

    virtual int MethodCount(const TatClass *cls) const = 0;
    virtual UString MethodName(const TatClass *cls, int index) const = 0;
    virtual TMachineProc MethodProc(const TatClass *cls, int index) const = 0;
    virtual int PropertyCount(const TatClass *cls) const = 0;
    virtual UString PropertyName(const TatClass *cls, int index) const = 0;
    virtual TMachineProc PropertyGetter(const TatClass *cls, int index) const = 0;
    virtual TMachineProc PropertySetter(const TatClass *cls, int index) const = 0;
    // The value a constant property's getter returns (it stays at that address while the
    // property exists); none for any other property.
    virtual const Variant *PropertyConstant(const TatClass *, int /*index*/) const { return nullptr; }

    // Objects travel as integers holding their address. The registry knows their classes.
    virtual bool ObjectInheritsFrom(void *object, const TatClass *cls) const = 0;
    // The registry class named like the object's class, none when it is not registered.
    virtual TatClass *ClassOfObject(void *) const { return nullptr; }
    // The registered class of the object's class with a default property, if any.
    virtual bool DefaultPropertyOf(void *object, TatDefaultProperty &out) const = 0;

    // inCallProc instances: the scripter's default instance n, the script's own instance n.
    virtual void *DefaultInstance(int index) const = 0;
    virtual void *ScriptInstance(TatScript &script, int index) const = 0;
    // Registry index of the script's internal-object class, -1 when it has none.
    virtual int InternalObjectClassIndex(TatScript &script) const = 0;

    // The default instances of a new script (none: the script has no objects of its own).
    virtual std::unique_ptr<TatScriptObjects> CreateScriptObjects(TatScript &) { return nullptr; }

    // --- options and reporting ------------------------------------------------------
    virtual bool OptionExplicit() const { return false; }
    // Raises EatCompileError (or the silent abort when a handler suppressed it); never returns.
    [[noreturn]] virtual void ReportCompileError(const UString &msg, int row, int col, TatScript &script);
    // Raises EatScripterRuntime (or the silent abort); never returns.
    [[noreturn]] virtual void ReportRuntimeError(const UString &msg, TatScript &script);

    // --- notifications --------------------------------------------------------------
    // A run of the named routine (empty: the main block) is about to start.
    virtual void ExecutionStarting(TatVirtualMachine &, const UString &) {}
    // The before-execute event, raised by global initialization when asked.
    virtual void BeforeExecute(TatVirtualMachine &) {}
    virtual void CheckRunningChanged(TatVirtualMachine &) {}
    // Assigning a machine's Paused pauses every machine of the scripter.
    virtual void PausedChanged(TatVirtualMachine &, bool) {}
    // The script that runs now (ExecuteSubroutine sets it and restores the previous one).
    virtual TatScript *CurrentScript() const { return nullptr; }
    virtual void SetCurrentScript(TatScript *) {}
    // Whether any machine of the scripter's scripts runs.
    virtual bool AnyMachineRunning() const { return false; }
    virtual bool PreventStackInitialization() const { return false; }
    // Stop and poll requests of the scripter's runs; none when the host keeps none.
    virtual TatRunControl *RunControl() { return nullptr; }

    // --- debugger ----------------------------------------------------------------------
    // The host's waiting hook while paused; false when the host set none.
    virtual bool DoDebugHook() { return false; }
    // Once when a pause begins and after every stepping command.
    virtual void DoSingleDebugHook() {}
    // A normal breakpoint stopped a run.
    virtual void DoBreakpointStop() {}
    // A new script of the scripter's language, with a machine, marked as a debug script
    // (watches, in-process runs); none when the scripter cannot make one.
    virtual TatScript *AddDebugScript() { return nullptr; }
    virtual void FreeDebugScript(TatScript *) {}
    // While a debug script is compiled against a running one it sees that script's objects
    // (its default instances); none ends it.
    virtual void SetDebugContext(TatScript & /*debug*/, TatScript * /*running*/) {}

    // --- compiled code -----------------------------------------------------------------
    // Makes sure the result class of a method (or the class of a property) named by loaded
    // compiled code is known to the registry. The registry does the work; nothing here.
    virtual void EnsureImplicitClass(TatClass *, int /*elementIndex*/, bool /*isMethod*/,
                                     const UString & /*className*/)
    {
    }
    // The registry's implicit classes, in registry order (written with compiled code).
    virtual void GetImplicitClassRecords(std::vector<TatImplicitClassRecord> &) const {}
    // Loads the library of a unit named by loaded compiled code. Without library support
    // the unit cannot be provided, which is an error rather than a silent gap.
    virtual void LoadUnitLibrary(TatScript &script, const UString &unitName, bool isDefault, bool silent);
    // Whether the loaded library of that name is itself a script (a script of the scripter,
    // or a unit file of source or compiled code).
    virtual bool IsScriptLibrary(const UString &) const { return false; }

    // --- script life cycle ------------------------------------------------------------
    virtual void BeforeCompile(TatScript &) {}
    virtual void BeforeLoadCode(TatScript &) {}
    // A non-silent compilation ended: event bindings of routines that still exist are
    // handed back to the event broker.
    virtual void ScriptCompiled(TatScript &) {}
    // A script of this scripter is being destroyed: whatever refers to it must let go.
    virtual void ScriptDestroying(TatScript &) {}
    // The script is cleared outside a compilation: its event bindings are released.
    virtual void ReleaseScriptBindings(TatScript &) {}
    // The source of a (non-debug) script changed: the scripter empties its stored compiled
    // code and raises its own change notification.
    virtual void ScriptSourceChanged(TatScript &) {}
    // What compilation reads besides the source text, so that a script given the text it
    // was compiled from can keep its code; false when that cannot be told (it recompiles).
    virtual bool CompileStamp(TatCompileStamp &) const { return false; }
    // Registers the script as a library under the name; returns the library's handle,
    // which the script hands back to unregister it.
    virtual void *RegisterScriptLibrary(TatScript &script, const UString &name);
    virtual void UnregisterScriptLibrary(TatScript &, void * /*library*/) {}

    // --- late binding -----------------------------------------------------------------
    // Argument count and default-argument count of a method; false when not described.
    virtual bool MethodArgInfo(const TatClass *, int /*index*/, int & /*argCount*/, int & /*defArgCount*/) const
    {
        return false;
    }
    // The object behind an interface value that offers the engine's object interface.
    virtual void *InterfacedObject(const Variant &) const { return nullptr; }

    // Registers an external (library) routine as a method of the hidden "_DLL_" library.
    // Without a host that supports external calls, declaring one is an error.
    virtual void PrepareExternalRoutine(TatScript &script, TatRoutineInfo &routine);
    // The script's external routines go away with its routine information (clear, destroy):
    // the methods that call through them are removed first.
    virtual void UnloadExternalRoutines(TatScript &) {}
};

// Lookups that tolerate a registry whose order changed since the code was compiled: the
// stored index first, then alternately below and above it until the name matches.
// -1 when no entry has the name.
int FindClassIndexNear(const TatScripterLink &link, int index, const UString &name);
int FindMethodIndexNear(const TatScripterLink &link, const TatClass *cls, int index, const UString &name);
int FindPropertyIndexNear(const TatScripterLink &link, const TatClass *cls, int index, const UString &name);

// The reporting used when a script has no scripter: what the scripter does by default.
[[noreturn]] void RaiseCompileError(const UString &msg, int row, int col);
[[noreturn]] void RaiseRuntimeError(const UString &msg, TatScript &script);

} // namespace tarn
