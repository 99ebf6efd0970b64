#pragma once
// The scripter component: owns the scripts (one of them current), forwards the source and
// run-time properties to the current script and its machine, turns compile and run-time
// failures into events and exceptions with fixed formats, and tells the host when the first
// script starts and the last one stops. The registry half (classes, default instances,
// libraries) is TatScripterRegistry; the compiler reaches the registry through the
// TatCompilerHost side implemented here.
//
// The language is chosen by the class of scripts the scripter creates: TatCustomScripter
// makes plain TatScript objects, TatPascalScripter makes TatPascalScript objects. C++
// constructors cannot dispatch to a descendant, so the script class is a constructor
// argument rather than a virtual hook.
#include "codec/ustring.h"
#include "engine/host/event_broker.h"
#include "engine/host/engine_objects.h"
#include "engine/host/scripter_registry.h"
#include "engine/host/scripter_watches.h"
#include "engine/pascal/compiler_host.h"
#include "engine/runtime/run_control.h"
#include "engine/runtime/script.h"
#include "engine/runtime/scripts.h"
#include "engine/runtime/virtual_machine.h"

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace tarn {

class TatCustomScripter;

// The scripter as an object scripts can use (the system library's Scripter), registered as
// "TatCustomScripter" with these properties: SourceCode, Compiled, SaveCompiledCode,
// EventSupport, ShortBooleanEval, CallExecHookEvent, Running (read-only) and ProductVersion
// (read-only). The scripter owns it.
class TatScripterObject : public TatEngineObject {
public:
    explicit TatScripterObject(TatCustomScripter &scripter) : FScripter(&scripter) {}
    static TClass StaticClass() noexcept;
    TClass ClassType() const noexcept override { return StaticClass(); }
    static std::span<const TatPropInfo> PublishedProperties();
    TatCustomScripter &Scripter() const { return *FScripter; }

private:
    TatCustomScripter *FScripter;
};

class TatCustomScripter : public TatScripterRegistry, public TatCompilerHost {
public:
    using MachineClass = TatScript::MachineFactory;
    // The class of the scripts a scripter makes: a factory for the scripter's scripts.
    using ScriptClass = std::function<std::unique_ptr<TatScript>(TatCustomScripter &)>;
    // msg may be changed; clearing showException turns the failure into the silent abort.
    using TScriptErrorEvent =
        std::function<void(TatCustomScripter &sender, UString &msg, int row, int col, bool &showException)>;
    using TBeforeExecuteEvent = std::function<void(TatVirtualMachine &machine, const UString &label)>;
    using TUnknownElementEvent = std::function<void(TatCustomScripter &sender, TElementContext &context)>;
    // The sender of the running-changed notification is the machine whose flag changed.
    using TMachineNotifyEvent = std::function<void(TatVirtualMachine &machine)>;
    using TNotifyEvent = std::function<void(TatCustomScripter &sender)>;

    // Makes plain TatScript objects.
    TatCustomScripter();
    ~TatCustomScripter() override;

    // The machine class every scripter constructed afterwards gives its scripts. The engine
    // starts with the console machine (messages on standard output, queries from standard
    // input); the desktop program installs its dialog machine. An empty factory leaves
    // scripts without machines, which the machine guard reports.
    static void SetDefaultMachineClass(MachineClass factory);
    static const MachineClass &DefaultMachineClass();
    const MachineClass &MachineClassOf() const { return FMachineClass; }

    static constexpr const char16_t *kProductVersion = u"7.10";
    UString ProductVersion() const { return kProductVersion; }

    // ---- scripts ------------------------------------------------------------------------
    TatScripts &Scripts() { return *FScripts; }
    const TatScripts &Scripts() const { return *FScripts; }
    TatScript *CurrentScript() const override { return FCurrentScript; }
    void SetCurrentScript(TatScript *script) override { FCurrentScript = script; }
    // The script the current one was copied from when it is a debug copy, else itself.
    TatScript *CurrentDebugScript() const;
    // The machine of the current script behind the machine guard.
    TatVirtualMachine &CurrentMachine() const;
    // A stable number naming the script in qualified labels "[n]Routine"; 0 is no script.
    static long long ScriptIdentity(const TatScript *script);

    // ---- objects of one script ------------------------------------------------------------
    // Each script has its own default instances (TatScript::DefInstances), the first being
    // its internal object, whose class ("TatInternalObject" followed by the object's address)
    // carries the objects added to that script alone. The scripter makes them with each
    // script; these forward to the script.
    TatObjects &ScriptDefInstances(const TatScript &script) const;
    TatScript &ObjectsOwner(const TatScript &script) const;
    TatObject *ScriptIntInstance(const TatScript &script) const;
    // Adds a default instance to the script and returns its registry class.
    TatClass *ScriptUsesObject(const TatScript &script, TObject *object, const UString &name = {},
                               const UString &className = {});
    // Removes the script's default instance of that class.
    void ScriptUnuseObject(const TatScript &script, UStringView className);
    // A read-only object property of the script's internal object.
    void ScriptAddObject(const TatScript &script, const UString &name, TObject *object);
    void ScriptRemoveObject(const TatScript &script, UStringView name);

    // ---- source and compiled state (script guard; writes of Compiled behind the machine guard)
    const std::vector<UString> &SourceCode() const;
    void SetSourceCode(std::vector<UString> lines);
    // The text split at CR LF, LF or CR.
    void SetSourceText(UStringView text);
    bool Compiled() const;
    void SetCompiled(bool value);
    bool SilentCompiled() const;
    void SetSilentCompiled(bool value);
    TatScriptInfo &ScriptInfo() const;
    TSimplifiedCode *FirstInstruction() const;
    bool ExpandedDebugInfo() const;
    void ExpandDebugInfo(bool requiresCompilation);
    void GetRowColFromSource(int pos, int &row, int &col) const;
    void LoadCodeFromFile(const UString &fileName);
    void SaveCodeToFile(const UString &fileName);
    void LoadCodeFromStream(const TBytes &data);
    void SaveCodeToStream(TBytes &out);
    // Compile / SilentCompile the current script; nothing without one.
    virtual void Compile();
    void SilentCompile();
    // Empties pcode and clears every script.
    virtual void Clear();

    // ---- running ------------------------------------------------------------------------
    virtual Variant Execute(const Variant &input);
    virtual Variant Execute();
    Variant ExecuteAsVariant() { return Execute(); }
    // Qualified labels "[n]name" run on the machine of script n; nothing runs for an unknown
    // script (the result is Empty). Without a machine nothing runs either.
    Variant ExecuteSubroutine(const UString &label, const Variant &input);
    Variant ExecuteSubroutine(const UString &label);
    Variant ExecuteSubroutine(const UString &label, std::span<const TatVarRec> input);
    Variant ExecuteSubroutine(const UString &label, std::initializer_list<TatVarRec> input)
    {
        return ExecuteSubroutine(label, std::span<const TatVarRec>(input.begin(), input.size()));
    }
    Variant ExecuteSubroutineAsVariant(const UString &label) { return ExecuteSubroutine(label); }
    // Halts the current machine, then the machine of every other script.
    void Halt();
    // Any machine of any script runs.
    bool Running() const;
    // The machine the label's script number names (none for 0 or an unknown number); the
    // label loses its "[n]" prefix. An unqualified label gives the current machine.
    TatVirtualMachine *GetInfoFromRoutineName(UString &label) const;

    // Forwarded members of the current machine (machine guard).
    bool Halted() const { return CurrentMachine().Halted(); }
    bool Paused() const { return CurrentMachine().Paused(); }
    // Sets the paused flag of every script's machine directly; while any machine runs, the
    // single-step hook follows.
    void SetPaused(bool v);
    bool CallExecHookEvent() const { return CurrentMachine().CallExecHookEvent(); }
    void SetCallExecHookEvent(bool v) { CurrentMachine().SetCallExecHookEvent(v); }
    // Starts the current script's main block when nothing runs it; False halts it.
    void SetRunning(bool v) { CurrentMachine().SetRunning(v); }

    // ---- debugging (scripter_debug.cpp): the current script's machine (script guard) ----------
    TSimplifiedCode *InstructionByLine(int line) const { return CurrentMachine().InstructionByLine(line); }
    TSimplifiedCode *EntryPoint(const UString &label) const { return CurrentMachine().EntryPoint(label); }
    int DebugExecutionLine() const { return CurrentMachine().DebugExecutionLine(); }
    void DebugTraceInto() { CurrentMachine().DebugTraceInto(); }
    void DebugStepOver() { CurrentMachine().DebugStepOver(); }
    void DebugTraceIntoLine() { CurrentMachine().DebugTraceIntoLine(); }
    void DebugStepOverLine() { CurrentMachine().DebugStepOverLine(); }
    void DebugRunUntilReturn() { CurrentMachine().DebugRunUntilReturn(); }
    void DebugRunToPoint(TSimplifiedCode *instruction) { CurrentMachine().DebugRunToPoint(instruction); }
    void DebugRunToLine(int line) { CurrentMachine().DebugRunToLine(line); }
    bool DebugToggleBreakPoint(TSimplifiedCode *instruction) { return CurrentMachine().DebugToggleBreakPoint(instruction); }
    TSimplifiedCode *DebugToggleBreakLine(int line) { return CurrentMachine().DebugToggleBreakLine(line); }
    TatScriptBreakPoints &BreakPoints() const { return CurrentMachine().BreakPoints(); }
    TatScripterWatches &Watches() const { return *FWatches; }
    // Runs the text in the running machine of the current script, against its paused (or
    // calling) routine; False when the current script has no machine.
    bool InProcessExecute(const UString &scriptText);
    TSimplifiedCode *NextInstruction() const { return CurrentMachine().NextInstruction(); }
    void *CurrentObject() const { return CurrentMachine().CurrentObject(); }
    TatClass *CurrentClass() const { return CurrentMachine().CurrentClass(); }
    UString LastExceptionMessage() const { return CurrentMachine().LastExceptionMessage(); }
    int LastExceptionLine() const { return CurrentMachine().LastExceptionLine(); }
    int LastExceptionCol() const { return CurrentMachine().LastExceptionCol(); }
    int LastExceptionHelpContext() const { return CurrentMachine().LastExceptionHelpContext(); }
    UString LastExceptionClassName() const { return CurrentMachine().LastExceptionClassName(); }
    void SolveAbsoluteAddressing() { CurrentMachine().SolveAbsoluteAddressing(); }
    void SetOnExecHook(TatVirtualMachine::NotifyEvent e) { CurrentMachine().OnExecHook = std::move(e); }
    void SetOnPauseChanged(TatVirtualMachine::NotifyEvent e) { CurrentMachine().OnPauseChanged = std::move(e); }

    // Host-call accessors of the running machine (machine guard).
    int InputArgCount() const { return CurrentMachine().InputArgCount(); }
    Variant GetInputArg(int i) const { return CurrentMachine().GetInputArg(i); }
    UString GetInputArgAsString(int i) const { return CurrentMachine().GetInputArgAsString(i); }
    UString GetInputArgAsWideString(int i) const { return CurrentMachine().GetInputArgAsWideString(i); }
    std::int32_t GetInputArgAsInteger(int i) const { return CurrentMachine().GetInputArgAsInteger(i); }
    std::int64_t GetInputArgAsInt64(int i) const { return CurrentMachine().GetInputArgAsInt64(i); }
    bool GetInputArgAsBoolean(int i) const { return CurrentMachine().GetInputArgAsBoolean(i); }
    double GetInputArgAsFloat(int i) const { return CurrentMachine().GetInputArgAsFloat(i); }
    double GetInputArgAsDateTime(int i) const { return CurrentMachine().GetInputArgAsDateTime(i); }
    Variant GetArrayIndex(int dim) const { return CurrentMachine().GetArrayIndex(dim); }
    void ReturnOutputArg(const Variant &v) { CurrentMachine().ReturnOutputArg(v); }
    void SetInputArg(int i, const Variant &v) { CurrentMachine().SetInputArg(i, v); }
    void SetInputArgIfByRef(int i, const Variant &v) { CurrentMachine().SetInputArgIfByRef(i, v); }

    // ---- options --------------------------------------------------------------------------
    bool OptionExplicit() const override { return FOptionExplicit; }
    void SetOptionExplicit(bool v) { FOptionExplicit = v; }
    bool ShortBooleanEval() const override { return FShortBooleanEval; }
    void SetShortBooleanEval(bool v) { FShortBooleanEval = v; }
    bool DeferObjectResolution() const override { return TatScripterRegistry::DeferObjectResolution; }
    void SetDeferObjectResolution(bool v) { TatScripterRegistry::DeferObjectResolution = v; }
    bool PreventStackInitialization() const override { return FPreventStackInitialization; }
    void SetPreventStackInitialization(bool v) { FPreventStackInitialization = v; }
    bool SaveCompiledCode() const { return FSaveCompiledCode; }
    void SetSaveCompiledCode(bool v) { FSaveCompiledCode = v; }
    bool LoadFormEvents() const { return FLoadFormEvents; }
    void SetLoadFormEvents(bool v) { FLoadFormEvents = v; }

    // ---- script objects and script forms (script_object.h) -------------------------------------
    TClass ScriptBaseObjectClass() const override { return FScriptBaseObjectClass; }
    void SetScriptBaseObjectClass(TClass cls);
    TClass ScriptFormClass() const override { return FScriptFormClass; }
    // A class whose objects do not offer IScriptBasedForm is refused (EatDefinitionError).
    void SetScriptFormClass(TClass cls);
    TatScript *ScriptOfObject(TatVirtualMachine &machine, TObject *object) override;
    // The form's class under the name, with a read-only object property for every named
    // component the form owns.
    TatClass *DefineFormClass(TComponent *form, const UString &formClassName);
    // The named form as a scripter-level object, then DefineFormClass.
    void AddForm(TComponent *form, const UString &formClassName);
    void AddDataModule(TComponent *dataModule, const UString &dataModuleClassName);

    // ---- event binding (scripter_events.cpp) ------------------------------------------------
    // On: event properties of host classes registered afterwards become script properties
    // (kind tkMethod) and scripts read and assign them through the translate accessors.
    bool EventSupport() const { return FEventSupport; }
    void SetEventSupport(bool v);
    TEventSetMode EventSetMode = esReplaceEvent;
    TEventUnsetMode EventUnsetMode = euReplaceNil;
    TatScripterEventBroker &EventBroker() const { return *FEventBroker; }
    // The broker's events, under the scripter's names.
    TatScripterEventBroker::TExecuteEventProc &OnExecuteEvent() { return FEventBroker->OnExecuteEvent; }
    TatScripterEventBroker::TSettingEventProc &OnSettingEvent() { return FEventBroker->OnSettingEvent; }
    TatScripterEventBroker::TSetEventProc &OnSetEvent() { return FEventBroker->OnSetEvent; }
    TatScripterEventBroker::TUnsetEventProc &OnUnsettingEvent() { return FEventBroker->OnUnsettingEvent; }
    // The instance's name and the property's name without a leading "On" ("Button1Click").
    UString BuildEventHandlerName(const TObject *instance, const UString &propName) const;
    // Declares a routine of that name in the current script's source; its line, 0 without
    // a script that can declare routines.
    int DeclareEventHandler(const UString &procName);
    // What a script reading or assigning an event property does.
    void TranslateMethodGetter(TatVirtualMachine &machine, TObject &instance, const TatEventPropInfo &info,
                               Variant &value);
    void TranslateMethodSetter(TatVirtualMachine &machine, TObject &instance, const TatEventPropInfo &info,
                               const Variant &value);

    // ---- stored compiled code ("PCode") -----------------------------------------------------
    // Kept only while SaveCompiledCode; emptied when a source changes and by Clear.
    const TBytes &pcode() const { return FPCode; }
    // Whether the component writes its PCode property (compiled and saving is on).
    bool PCodeStored() const;
    // Writes the 32-bit little-endian size then the bytes of the current script's code.
    void WritePCode(TBytes &out);
    // Reads that layout: loads the current script's code from it and keeps a copy.
    void ReadPCode(const std::uint8_t *data, std::size_t size);

    // ---- events -----------------------------------------------------------------------------
    TScriptErrorEvent OnCompileError;
    TScriptErrorEvent OnRuntimeError;
    TBeforeExecuteEvent OnBeforeExecute;
    TUnknownElementEvent OnUnknownElement;
    TMachineNotifyEvent OnRunningChanged;
    TNotifyEvent OnDebugHook;
    TNotifyEvent OnSingleDebugHook;
    TNotifyEvent OnBreakpointStop;

    // ---- calls from the engine ------------------------------------------------------------------
    [[noreturn]] void ReportCompileError(const UString &msg, int row, int col, TatScript &script) override;
    [[noreturn]] void ReportRuntimeError(const UString &msg, TatScript &script) override;
    void ExecutionStarting(TatVirtualMachine &machine, const UString &label) override;
    void CheckRunningChanged(TatVirtualMachine &machine) override;
    bool AnyMachineRunning() const override { return Running(); }
    // Stop requests, time limit and polling of this scripter's runs (never none).
    TatRunControl *RunControl() override { return FRunControl.get(); }
    void ScriptSourceChanged(TatScript &script) override;
    bool CompileStamp(TatCompileStamp &stamp) const override;
    void ScriptCompiled(TatScript &script) override;
    void ReleaseScriptBindings(TatScript &script) override;
    void BeforeCompile(TatScript &) override {}
    void BeforeLoadCode(TatScript &) override {}
    void PausedChanged(TatVirtualMachine &machine, bool paused) override;
    bool DoDebugHook() override;
    void DoSingleDebugHook() override;
    void DoBreakpointStop() override;
    TatScript *AddDebugScript() override;
    void FreeDebugScript(TatScript *script) override;
    void SetDebugContext(TatScript &debug, TatScript *running) override;

    // ---- the scripter as an object ------------------------------------------------------------
    TObject *ScripterObject() override;
    TClass ScripterObjectClass() const override { return TatScripterObject::StaticClass(); }

    // ---- TatScripterLink: what needs the scripts ---------------------------------------------------
    std::unique_ptr<TatScriptObjects> CreateScriptObjects(TatScript &script) override;
    void ScriptDestroying(TatScript &script) override;
    void *ScriptInstance(TatScript &script, int index) const override;
    int InternalObjectClassIndex(TatScript &script) const override;

    // ---- TatCompilerHost --------------------------------------------------------------------------
    TatClass *VariantClass() const override { return TatScripterRegistry::VariantClass(); }
    bool FindProperty(TatClass *cls, const UString &name, bool classLevel, TatHostProperty &out) const override;
    bool FindMethod(TatClass *cls, const UString &name, bool classLevel, TatHostMethod &out) const override;
    bool FindDefaultProperty(TatClass *cls, TatHostProperty &out) const override;
    int ScriptInstanceCount(TatScript &script) const override;
    TatClass *ScriptInstanceClass(TatScript &script, int index) const override;
    int DefaultInstanceCount() const override { return TatScripterRegistry::DefaultInstances().Count(); }
    TatClass *DefaultInstanceClass(int index) const override;
    void UnknownElement(TatScript &script, TElementContext &context) override;
    void PrepareScriptClass(TatScript &script, const UString &className) override;
    UString PrepareFormScript(TatScript &script, const UString &className, const UString &fileName) override;

protected:
    // Descendants choose the script class.
    explicit TatCustomScripter(ScriptClass scriptClass);

    // Raises OnCompileError (sender = scripter) with the first four arguments.
    virtual void DoCompileError(UString &msg, int row, int col, bool &showException, TatScript &script);
    // Raises OnRunningChanged with the machine as sender.
    virtual void DoRunningChanged(TatVirtualMachine &machine);
    // When a descendant returns a factory, new scripts are made by it instead of the
    // constructor's script class.
    virtual ScriptClass NewScriptClass() const { return {}; }

    // ---- TatScripterRegistry ---------------------------------------------------------------------
    int ScriptCount() const override { return FScripts->Count(); }
    TatScript *ScriptAt(int i) const override { return FScripts->GetItem(i); }
    TatScript *AddScript() override { return &FScripts->Add(); }
    void ScriptLibraryRemoved(TatScripterLibrary *library) override;

private:
    std::unique_ptr<TatScript> MakeScript();
    // The class method "Create" of the script-form class.
    void RegisterScriptFormClass();
    // Another scripter is being destroyed: no script of this one stays its library.
    void ScripterRemoved(TatCustomScripter &removed);
    TatScript &GuardScript() const;
    // Compiled and SilentCompiled cannot change under the running current machine.
    void CheckNotRunning() const;

    // First: the scripts' machines report to it until they are gone.
    std::unique_ptr<TatRunControl> FRunControl;
    MachineClass FMachineClass;
    ScriptClass FScriptClass;
    std::unique_ptr<TatScripts> FScripts;
    TatScript *FCurrentScript = nullptr;
    std::unique_ptr<TatScripterWatches> FWatches;
    // Debug scripts being compiled against a running script use that script's objects.
    std::unordered_map<const TatScript *, const TatScript *> FDebugContexts;
    TBytes FPCode;
    bool FOptionExplicit = false;
    bool FEventSupport = false;
    bool FShortBooleanEval = false;
    bool FSaveCompiledCode = false;
    bool FLastRunning = false;
    bool FLoadFormEvents = false;
    TClass FScriptBaseObjectClass = nullptr;
    TClass FScriptFormClass = nullptr;
    bool FPreventStackInitialization = false;
    // Edits of a script's source on the host's behalf keep its bindings.
    bool FRefactoring = false;
    // Last: its destruction unsets what the scripts left bound, after the scripts are gone.
    std::unique_ptr<TatScripterEventBroker> FEventBroker;
    std::unique_ptr<TatScripterObject> FScripterObject;
};

// The Pascal-language scripter: Pascal scripts, ".psc" / ".pcu" library unit files.
class TatPascalScripter : public TatCustomScripter {
public:
    TatPascalScripter();
};

} // namespace tarn
