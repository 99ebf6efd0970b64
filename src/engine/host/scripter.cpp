/*
 * Implements the scripter, which owns a list of scripts (one made at construction becomes the
 * current script) and forwards most of its public calls to the current script, throwing when there
 * is none. The scripts call back into it to report compile and run-time errors, running and pause
 * changes, and debug events, and to reach their default instances, which a debug script borrows
 * from the script it was made for. Each script's instances live in a ScriptObjects whose storage
 * is recycled, so its per-address internal class is found again in the registry. The compiler
 * queries properties and methods through FindProperty and FindMethod, which turn registry members
 * into plain host descriptions.
 */
#include "engine/host/scripter.h"

#include "engine/host/component.h"
#include "engine/host/host_call.h"
#include "engine/host/script_based_library.h"
#include "engine/host/script_object.h"
#include "engine/pascal/pascal_script.h"
#include "engine/runtime/console_machine.h"
#include "engine/runtime/errors.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>

namespace tarn {

namespace {

// Every live scripter, so that one going away can be forgotten by the scripts of the others.
std::vector<TatCustomScripter *> &liveScripters()
{
    // Each scripter appends itself as the last step of its constructor and removes itself first
    // thing in its destructor.
    static std::vector<TatCustomScripter *> list;
    return list;
}

TatScript::MachineFactory &defaultMachineClass()
{
    // Until SetDefaultMachineClass replaces it, new scripters get a console machine bound to the
    // process's standard output and input.
    static TatScript::MachineFactory factory = TatConsoleMachine::Factory(std::cout, std::cin);
    return factory;
}

// Thrown by GuardScript when no script is current, as happens while the destructor deletes the
// scripts.
const char16_t *const kNoScript = u"Default script is not available";
const char16_t *const kNoMachine =
    u"Virtual Machine class not specified. Please add unit \"ScripterInit\" to the uses clause of your application";
const char16_t *const kCompiledWhileRunning = u"Cannot change compiled property while script is running.";

// TComponent.Create(AOwner): constructs the class the script named (a registered component
// class) through the owner constructor its class reference carries.
void componentCreate(void *, TatVirtualMachine &m)
{
    // The class the script named; with no registry class this falls back to TComponent's own host
    // class.
    TatClass *cls = CurrentRegistryClass(m);
    TClass hostClass = cls ? cls->ClassRef() : TComponent::StaticClass();
    TatHostClass::OwnedFactory create = hostClass ? hostClass->OwnerConstructor() : nullptr;
    if (!create)
        m.RuntimeError(FormatMessage(u"Class %s cannot be created by scripts", {cls ? cls->Name() : UString()}));
    // A nil owner is passed through to the constructor; a non-nil owner that is not a component is
    // refused.
    TObject *ownerObject = InputArgObject(m, 0);
    if (ownerObject && !dynamic_cast<TComponent *>(ownerObject))
        m.RuntimeError(u"Owner must be a component");
    m.ReturnOutputArg(ObjectToVariant(create(ownerObject)));
}

// The published flags read and write as this enumeration; each setter treats any nonzero ordinal
// as True.
const TatTypeInfo kBooleanType{tkEnumeration, u"Boolean", {u"False", u"True"}, 0, true, nullptr};

// The property table below is attached only to TatScripterObject's class, so the object reaching
// these accessors is taken to be one.
TatCustomScripter &scripterOf(const TObject &o) { return static_cast<const TatScripterObject &>(o).Scripter(); }
TatCustomScripter &scripterOf(TObject &o) { return static_cast<TatScripterObject &>(o).Scripter(); }

// Running and ProductVersion carry no setter, so scripts can only read them.
const TatPropInfo kScripterProperties[] = {
    {u"SourceCode", tkUString, nullptr, nullptr,
     [](const TObject &o) {
         // Reads through CurrentScript, so no current script gives an empty string, whereas the
         // setter goes through GuardScript and throws.
         const TatScript *s = scripterOf(o).CurrentScript();
         return s ? Variant(s->SourceText()) : Variant(UString());
     },
     [](TObject &o, const Variant &v) { scripterOf(o).SetSourceText(v.toUString()); }},
    {u"Compiled", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).Compiled()); },
     [](TObject &o, const Variant &v) { scripterOf(o).SetCompiled(v.toInt64() != 0); }},
    {u"SaveCompiledCode", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).SaveCompiledCode()); },
     [](TObject &o, const Variant &v) { scripterOf(o).SetSaveCompiledCode(v.toInt64() != 0); }},
    {u"EventSupport", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).EventSupport()); },
     [](TObject &o, const Variant &v) { scripterOf(o).SetEventSupport(v.toInt64() != 0); }},
    {u"ShortBooleanEval", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).ShortBooleanEval()); },
     [](TObject &o, const Variant &v) { scripterOf(o).SetShortBooleanEval(v.toInt64() != 0); }},
    {u"CallExecHookEvent", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).CallExecHookEvent()); },
     [](TObject &o, const Variant &v) { scripterOf(o).SetCallExecHookEvent(v.toInt64() != 0); }},
    {u"Running", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).Running()); }, nullptr},
    {u"ProductVersion", tkUString, nullptr, nullptr,
     [](const TObject &o) { return Variant(scripterOf(o).ProductVersion()); }, nullptr},
};

} // namespace

TClass TatScripterObject::StaticClass() noexcept
{
    // Exposed to scripts under the name TatCustomScripter, with the published properties of the
    // table above.
    static const TatHostClass cls(u"TatCustomScripter", TatEngineObject::StaticClass(), &PublishedProperties);
    return &cls;
}

std::span<const TatPropInfo> TatScripterObject::PublishedProperties()
{
    return kScripterProperties;
}

TObject *TatCustomScripter::ScripterObject()
{
    // Made on first request, one per scripter, and freed with it.
    if (!FScripterObject)
        FScripterObject = std::make_unique<TatScripterObject>(*this);
    return FScripterObject.get();
}

// ---- construction -----------------------------------------------------------------------------

void TatCustomScripter::SetDefaultMachineClass(MachineClass factory)
{
    // Existing scripters keep the factory they copied when built; only scripters constructed
    // afterwards use the new one.
    defaultMachineClass() = std::move(factory);
}

const TatCustomScripter::MachineClass &TatCustomScripter::DefaultMachineClass()
{
    return defaultMachineClass();
}

// With an empty script class, MakeScript falls back to a plain TatScript unless NewScriptClass
// supplies one.
TatCustomScripter::TatCustomScripter() : TatCustomScripter(ScriptClass{}) {}

TatCustomScripter::TatCustomScripter(ScriptClass scriptClass)
    : FRunControl(std::make_unique<TatRunControl>()), FMachineClass(defaultMachineClass()),
      FScriptClass(std::move(scriptClass))
{
    // The list makes its items through MakeScript; the first one added becomes current, so
    // GuardScript succeeds from here on.
    FScripts = std::make_unique<TatScripts>(this, [this](TatScripterLink *) { return MakeScript(); });
    FCurrentScript = &FScripts->Add();
    FWatches = std::make_unique<TatScripterWatches>(*this);
    FEventBroker = std::make_unique<TatScripterEventBroker>(this);
    // Enabled only after the event broker exists, since the broker belongs to the event support.
    SetEventSupport(true);

    // Gives TComponent a one-argument class method Create, served by componentCreate.
    TatClass *component = DefineClass(TComponent::StaticClass());
    component->DefineMethod(u"Create", 1, tkClass, TComponent::StaticClass(), TMachineProc{&componentCreate, nullptr},
                            true, 0, u"AOwner:TComponent");
    // Script objects and script forms are made through these class methods.
    SetScriptBaseObjectClass(TScriptBaseObject::StaticClass());
    // Only a factory installed before this scripter is built gives it a script-form class; without
    // one the form class is left unset.
    if (TScriptFormFactory *factory = ScriptFormFactory())
        SetScriptFormClass(factory->DefaultScriptFormClass());

    // The automatic libraries (the system library) and the constants True and False.
    InitializeRegistry();
    // Registered only once fully set up, so another scripter's destructor never notifies a
    // half-built one.
    liveScripters().push_back(this);
}

TatCustomScripter::~TatCustomScripter()
{
    auto &live = liveScripters();
    // Removed before the loop so the scripter does not notify itself.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Scripts of other scripters registered as libraries here would later unregister
    // themselves from a scripter that no longer exists.
    for (TatCustomScripter *other : live)
        other->ScripterRemoved(*this);

    // The watches free their scripts first.
    FWatches.reset();
    // Scripts go before the registry, the last made first: freeing them unregisters the
    // libraries they made.
    FCurrentScript = nullptr;
    // Deleted from the last to the first. FCurrentScript is cleared beforehand, so any call
    // reaching GuardScript during deletion throws instead of touching a deleted script.
    for (int i = FScripts->Count() - 1; i >= 0; --i)
        FScripts->Delete(i);
}

std::unique_ptr<TatScript> TatCustomScripter::MakeScript()
{
    // The choice is made per script: NewScriptClass first, then the class given to the
    // constructor, then a plain TatScript using this scripter's machine class.
    ScriptClass scriptClass = NewScriptClass();
    if (!scriptClass)
        scriptClass = FScriptClass;
    std::unique_ptr<TatScript> script =
        scriptClass ? scriptClass(*this) : std::make_unique<TatScript>(this, FMachineClass);
    return script;
}

namespace {

// A script's own default instances: its internal object first, under a class of its own.
// The class is named after the internal object's address and stays in the registry after
// the script is gone, so the storage of freed script objects is used again: a new script
// then finds the class of an earlier one instead of adding another for every script ever
// made (Interpret makes one per call).
class ScriptObjects : public TatScriptObjects {
public:
    // Only blocks of exactly this class's size are recycled, so a larger derived object always
    // comes from the global allocator.
    static void *operator new(std::size_t size)
    {
        if (size == sizeof(ScriptObjects) && spareCount > 0)
            return spare[--spareCount];
        return ::operator new(size);
    }
    static void operator delete(void *p, std::size_t size)
    {
        // At most kSpares freed blocks are kept; further ones go back to the global allocator.
        if (size == sizeof(ScriptObjects) && spareCount < kSpares)
            spare[spareCount++] = p;
        else
            ::operator delete(p);
    }

    explicit ScriptObjects(TatClasses &classes) : FInstances(&classes)
    {
        // For example, an internal object at address 4096 is registered under
        // TatInternalObject4096; a recycled block gives the same name and so finds the same
        // registry class.
        const UString className =
            u"TatInternalObject" + IntToUStr(static_cast<long long>(reinterpret_cast<std::intptr_t>(&FInternal)));
        // Added first, so item 0 of the instances is the internal object, which IntInstance relies
        // on.
        FInstances.Add(&FInternal, {}, className);
    }
    ~ScriptObjects() override
    {
        // The class stays in the registry, where an internal object made later at the same
        // address would find it again: it must not bring this script's objects along.
        if (TatClass *c = IntInstance()->atClass()) {
            // Properties and methods are removed from the last to the first until none is left,
            // emptying the kept class.
            while (c->Properties().Count())
                c->DeleteProperty(c->Properties()[c->Properties().Count() - 1]);
            while (c->Methods().Count())
                c->DeleteMethod(c->Methods()[c->Methods().Count() - 1]);
        }
    }
    TatObjects &DefInstances() override { return FInstances; }
    TatObject *IntInstance() override { return FInstances.GetItem(0); }
    // Each call adds a new entry; the class of that entry is what the caller receives.
    TatClass *UsesObject(TObject *object, const UString &name, const UString &className) override
    {
        return FInstances.Add(object, name, className)->atClass();
    }
    // Searches from the newest entry down and removes only the first match, comparing class names
    // case-insensitively.
    void UnuseObject(UStringView className) override
    {
        // The internal object (item 0) stays: compiled code may name its class.
        for (int i = FInstances.Count() - 1; i >= 1; --i)
            if (FInstances.GetItem(i)->atClass() && SameText(FInstances.GetItem(i)->atClass()->Name(), className)) {
                FInstances.Delete(i);
                return;
            }
    }
    // Named objects become properties of the internal object's class, and RemoveObject drops such
    // a property by name.
    void AddObject(const UString &name, TObject *object) override { IntInstance()->atClass()->AddObject(name, object); }
    void RemoveObject(UStringView name) override { IntInstance()->atClass()->RemoveProperty(name); }

private:
    // As many as scripts live at once in practice (Interpret nests a few deep). A plain
    // array: it outlives every script, however late one goes.
    static constexpr int kSpares = 64;
    // Zero-initialized at compile time, so the pool is usable before any script is made and after
    // static objects start going away.
    static inline void *spare[kSpares] = {};
    static inline int spareCount = 0;

    TatInternalObject FInternal; // before the list that names it
    TatObjects FInstances;
};

} // namespace

std::unique_ptr<TatScriptObjects> TatCustomScripter::CreateScriptObjects(TatScript &)
{
    // Each script gets its own instance list tied to this scripter's class registry.
    return std::make_unique<ScriptObjects>(Classes());
}

// A debug script compiles and runs against the objects of the script it was made for.
TatScript &TatCustomScripter::ObjectsOwner(const TatScript &script) const
{
    // A debug script listed in FDebugContexts resolves to its target; any other script resolves to
    // itself. The const_cast lets callers change the owner's objects.
    auto context = FDebugContexts.find(&script);
    return const_cast<TatScript &>(context != FDebugContexts.end() ? *context->second : script);
}

// This and the five forwarders below all act on the objects of ObjectsOwner, so a debug script
// sees and changes its target's instances.
TatObjects &TatCustomScripter::ScriptDefInstances(const TatScript &script) const
{
    return ObjectsOwner(script).DefInstances();
}

TatObject *TatCustomScripter::ScriptIntInstance(const TatScript &script) const
{
    return ObjectsOwner(script).IntInstance();
}

TatClass *TatCustomScripter::ScriptUsesObject(const TatScript &script, TObject *object, const UString &name,
                                              const UString &className)
{
    return ObjectsOwner(script).UsesObject(object, name, className);
}

void TatCustomScripter::ScriptUnuseObject(const TatScript &script, UStringView className)
{
    ObjectsOwner(script).UnuseObject(className);
}

void TatCustomScripter::ScriptAddObject(const TatScript &script, const UString &name, TObject *object)
{
    ObjectsOwner(script).AddObject(name, object);
}

void TatCustomScripter::ScriptRemoveObject(const TatScript &script, UStringView name)
{
    ObjectsOwner(script).RemoveObject(name);
}

TatPascalScripter::TatPascalScripter()
    : TatCustomScripter([](TatCustomScripter &s) -> std::unique_ptr<TatScript> {
          // Each Pascal script takes the scripter's machine class at the moment it is made.
          return std::make_unique<TatPascalScript>(&s, s.MachineClassOf());
      })
{
    // The file extensions the library options use for compiled and source units of this language.
    LibOptions.CompiledFileExt = u".pcu";
    LibOptions.SourceFileExt = u".psc";
}

void TatCustomScripter::ScripterRemoved(TatCustomScripter &removed)
{
    // Repeats until the script reports no registration left with the removed scripter, since one
    // script may be registered more than once.
    for (const auto &s : *FScripts)
        while (s->IsRegisteredAsLibrary(removed))
            s->SelfUnregisterAsLibrary(removed, {});
}

// ---- guards and scripts -------------------------------------------------------------------------

TatScript &TatCustomScripter::GuardScript() const
{
    if (!FCurrentScript)
        throw EatInternalError(kNoScript);
    return *FCurrentScript;
}

TatVirtualMachine &TatCustomScripter::CurrentMachine() const
{
    TatScript &script = GuardScript();
    // A current script without a machine gets a distinct error naming the missing machine class.
    if (!script.VirtualMachine())
        throw EatInternalError(kNoMachine);
    return *script.VirtualMachine();
}

TatScript *TatCustomScripter::CurrentDebugScript() const
{
    // For a debug script the debugger works with the script it was made for; other scripts are
    // returned as they are.
    if (FCurrentScript && FCurrentScript->IsDebugScript() && FCurrentScript->OriginalScript())
        return FCurrentScript->OriginalScript();
    return FCurrentScript;
}

long long TatCustomScripter::ScriptIdentity(const TatScript *script)
{
    // The script's address as a number; labels of the form "[identity]routine" name a routine of a
    // specific script, and ScriptDestroying unbinds events because a later script may reuse the
    // address.
    return static_cast<long long>(reinterpret_cast<std::intptr_t>(script));
}

// ---- source and compiled state -------------------------------------------------------------------

const std::vector<UString> &TatCustomScripter::SourceCode() const
{
    return GuardScript().SourceCode();
}

void TatCustomScripter::SetSourceCode(std::vector<UString> lines)
{
    GuardScript().SetSourceCode(std::move(lines));
}

void TatCustomScripter::SetSourceText(UStringView text)
{
    GuardScript().SetSourceText(text);
}

bool TatCustomScripter::Compiled() const
{
    return GuardScript().Compiled();
}

void TatCustomScripter::CheckNotRunning() const
{
    // Checks only the current script's machine; other scripts may still be running.
    if (CurrentMachine().Running())
        throw EatScripterFatal(kCompiledWhileRunning);
}

void TatCustomScripter::SetCompiled(bool value)
{
    TatScript &script = GuardScript();
    // The missing-script error takes precedence over the running check.
    CheckNotRunning();
    script.SetCompiled(value);
}

bool TatCustomScripter::SilentCompiled() const
{
    return GuardScript().SilentCompiled();
}

void TatCustomScripter::SetSilentCompiled(bool value)
{
    TatScript &script = GuardScript();
    CheckNotRunning();
    // Nothing happens when the state already matches; true compiles silently, false clears the
    // compiled code.
    if (value == script.SilentCompiled())
        return;
    if (value)
        script.SilentCompile();
    else
        script.Clear();
}

TatScriptInfo &TatCustomScripter::ScriptInfo() const
{
    return GuardScript().ScriptInfo();
}

TSimplifiedCode *TatCustomScripter::FirstInstruction() const
{
    return GuardScript().FirstInstruction();
}

bool TatCustomScripter::ExpandedDebugInfo() const
{
    return GuardScript().ExpandedDebugInfo();
}

void TatCustomScripter::ExpandDebugInfo(bool requiresCompilation)
{
    GuardScript().ExpandDebugInfo(requiresCompilation);
}

void TatCustomScripter::GetRowColFromSource(int pos, int &row, int &col) const
{
    GuardScript().GetRowColFromSource(pos, row, col);
}

void TatCustomScripter::LoadCodeFromFile(const UString &fileName)
{
    GuardScript().LoadCodeFromFile(fileName);
}

void TatCustomScripter::SaveCodeToFile(const UString &fileName)
{
    GuardScript().SaveCodeToFile(fileName);
}

void TatCustomScripter::LoadCodeFromStream(const TBytes &data)
{
    GuardScript().LoadCodeFromStream(data);
}

void TatCustomScripter::SaveCodeToStream(TBytes &out)
{
    GuardScript().SaveCodeToStream(out);
}

void TatCustomScripter::Compile()
{
    // Unlike the other forwarders, both compile calls do nothing when no script is current.
    if (FCurrentScript)
        FCurrentScript->Compile();
}

void TatCustomScripter::SilentCompile()
{
    if (FCurrentScript)
        FCurrentScript->SilentCompile();
}

void TatCustomScripter::Clear()
{
    // Drops the stored compiled code, then clears each script that has a machine; scripts without
    // one are left as they are.
    FPCode.clear();
    for (const auto &s : *FScripts)
        if (s->VirtualMachine())
            s->Clear();
}

// ---- running ---------------------------------------------------------------------------------------

Variant TatCustomScripter::Execute(const Variant &input)
{
    return CurrentMachine().Execute(input);
}

Variant TatCustomScripter::Execute()
{
    // Execute without input passes a null variant to the current machine.
    return Execute(Variant::null());
}

TatVirtualMachine *TatCustomScripter::GetInfoFromRoutineName(UString &label) const
{
    // A label not starting with '[' names a routine of the current script and is left unchanged.
    if (label.empty() || label[0] != u'[') {
        return FCurrentScript ? FCurrentScript->VirtualMachine() : nullptr;
    }
    const size_t close = label.find(u']');
    // Takes the text between the brackets: "[123]Main" gives number "123" and leaves label "Main";
    // with no ']' the rest is the number and the label becomes empty.
    const UString number = label.substr(1, close == UString::npos ? UString::npos : close - 1);
    label = close == UString::npos ? UString() : label.substr(close + 1);
    long long id = 0;
    bool negative = false;
    size_t i = 0;
    if (i < number.size() && number[i] == u'-') {
        negative = true;
        ++i;
    }
    // An empty number, as in "[]Main" or "[-]Main", finds no machine, and so does any non-digit.
    if (i == number.size())
        return nullptr;
    for (; i < number.size(); ++i) {
        if (number[i] < u'0' || number[i] > u'9')
            return nullptr;
        id = id * 10 + (number[i] - u'0');
    }
    if (negative)
        id = -id;
    // Zero is never a script identity, so "[0]Main" finds nothing; otherwise the machine of the
    // script whose identity matches, or none.
    if (id == 0)
        return nullptr;
    for (const auto &s : *FScripts)
        if (ScriptIdentity(s.get()) == id)
            return s->VirtualMachine();
    return nullptr;
}

Variant TatCustomScripter::ExecuteSubroutine(const UString &label, const Variant &input)
{
    UString name = label;
    TatVirtualMachine *m = GetInfoFromRoutineName(name);
    // Returns an empty variant when no machine was found for the label.
    return m ? m->ExecuteSubroutine(name, input) : Variant();
}

Variant TatCustomScripter::ExecuteSubroutine(const UString &label)
{
    UString name = label;
    TatVirtualMachine *m = GetInfoFromRoutineName(name);
    return m ? m->ExecuteSubroutine(name) : Variant();
}

Variant TatCustomScripter::ExecuteSubroutine(const UString &label, std::span<const TatVarRec> input)
{
    UString name = label;
    TatVirtualMachine *m = GetInfoFromRoutineName(name);
    return m ? m->ExecuteSubroutine(name, input) : Variant();
}

void TatCustomScripter::Halt()
{
    // Halts the current machine first, then every other script's machine; throws when there is no
    // current script or machine.
    TatVirtualMachine &current = CurrentMachine();
    current.Halt();
    for (const auto &s : *FScripts)
        if (s->VirtualMachine() && s->VirtualMachine() != &current)
            s->VirtualMachine()->Halt();
}

bool TatCustomScripter::Running() const
{
    // True when any script's machine is running, not only the current one's.
    for (const auto &s : *FScripts)
        if (s->VirtualMachine() && s->VirtualMachine()->Running())
            return true;
    return false;
}

// ---- stored compiled code ------------------------------------------------------------------------------

bool TatCustomScripter::PCodeStored() const
{
    // Stored only when a current script exists, it is compiled, and SaveCompiledCode is set.
    return FCurrentScript && FCurrentScript->Compiled() && FSaveCompiledCode;
}

void TatCustomScripter::WritePCode(TBytes &out)
{
    GuardScript().SaveCodeToStream(FPCode);
    // The length prefix is little-endian over four bytes: 300 bytes of code give 2C 01 00 00
    // before the code itself.
    const auto size = static_cast<std::uint32_t>(FPCode.size());
    out.clear();
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(size >> (8 * i)));
    out.insert(out.end(), FPCode.begin(), FPCode.end());
}

void TatCustomScripter::ReadPCode(const std::uint8_t *data, std::size_t size)
{
    // At least the four-byte length prefix is required.
    if (size < 4)
        throw EatInternalError(FormatMessage(u"Unable to read stream (%s)", {u"PCode size missing"}));
    const std::uint32_t length = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                 std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    // A size beyond the data would copy bytes that are not there.
    if (length > size - 4)
        throw EatInternalError(FormatMessage(u"Unable to read stream (%s)", {u"PCode size beyond its data"}));
    TBytes code(data + 4, data + 4 + length);
    GuardScript().LoadCodeFromStream(code);
    // FPCode changes only after the load succeeded; a failing load leaves the previous stored
    // code.
    FPCode = std::move(code);
}

// ---- reporting -------------------------------------------------------------------------------------

void TatCustomScripter::DoCompileError(UString &msg, int row, int col, bool &showException, TatScript &)
{
    // The handler may rewrite msg and clear showException.
    if (OnCompileError)
        OnCompileError(*this, msg, row, col, showException);
}

void TatCustomScripter::ReportCompileError(const UString &message, int row, int col, TatScript &script)
{
    bool showException = true;
    UString msg = message;
    if (!script.UnitName().empty())
        msg = u"Unit " + script.UnitName() + u": " + msg;
    // Debug scripts never reach the compile-error handler.
    if (!script.IsDebugScript())
        DoCompileError(msg, row, col, showException, script);
    // A handler that cleared showException turns the error into a silent abort.
    if (!showException)
        throw EAbort();
    // For row 3 and column 7 the message ends with ".\r\nSource position: 3,7".
    throw EatCompileError(msg + u".\r\nSource position: " + IntToUStr(row) + u"," + IntToUStr(col));
}

void TatCustomScripter::ReportRuntimeError(const UString &message, TatScript &script)
{
    int row = 0, col = 0;
    TatVirtualMachine *vm = script.VirtualMachine();
    // Row and column stay 0 when the script has no machine or the machine has no current
    // instruction.
    if (vm && vm->CurrentInstruction())
        script.InstructionRowCol(*vm->CurrentInstruction(), row, col);
    bool showException = true;
    UString msg = message;
    // The script's unit name is preferred; otherwise the unit name of its compiled information is
    // used.
    const UString unit = script.UnitName().empty() ? script.ScriptInfo().UnitName() : script.UnitName();
    if (!unit.empty())
        msg = u"File library " + unit + u": " + msg;
    if (!script.IsDebugScript() && OnRuntimeError)
        OnRuntimeError(*this, msg, row, col, showException);
    if (!showException)
        throw EAbort();
    throw EatScripterRuntime(&script, row, col, msg);
}

// ---- notifications -----------------------------------------------------------------------------------

void TatCustomScripter::ExecutionStarting(TatVirtualMachine &machine, const UString &label)
{
    if (OnBeforeExecute)
        OnBeforeExecute(machine, label);
}

void TatCustomScripter::CheckRunningChanged(TatVirtualMachine &machine)
{
    // FLastRunning holds the combined state of all scripts, so the handler fires only when the
    // first machine starts or the last one stops.
    const bool running = Running();
    if (running == FLastRunning)
        return;
    FLastRunning = running;
    DoRunningChanged(machine);
}

void TatCustomScripter::DoRunningChanged(TatVirtualMachine &machine)
{
    if (OnRunningChanged)
        OnRunningChanged(machine);
}

void TatCustomScripter::ScriptSourceChanged(TatScript &)
{
    FPCode.clear();
}

bool TatCustomScripter::CompileStamp(TatCompileStamp &stamp) const
{
    // A host that resolves unknown names answers from state of its own, which no stamp sees.
    if (OnUnknownElement)
        return false;
    // A handler for unknown names makes every stamp refused, since its answers are not captured
    // here.
    stamp.RegistryChanges = RegistryChangeCount();
    std::uint64_t options = 0;
    // Eight flags shift in order, so the first ends at bit 7 and the last at bit 0: only
    // FOptionExplicit set gives 128, only UseScriptFiles gives 1; TypeInfoFilter takes the upper
    // 32 bits.
    for (const bool flag : {FOptionExplicit, FShortBooleanEval, DeferObjectResolution(), AllowDLLCalls,
                            AutoLoadClassUsingRTTI, FEventSupport, FLoadFormEvents, LibOptions.UseScriptFiles})
        options = options << 1 | (flag ? 1u : 0u);
    stamp.Options = options | std::uint64_t(TypeInfoFilter) << 32;
    stamp.Classes[0] = FScriptFormClass;
    stamp.Classes[1] = FScriptBaseObjectClass;
    stamp.Text.clear();
    // Each extension and search-path entry ends with a newline, so neighbouring values cannot run
    // together into the same text.
    for (const UString *part : {&LibOptions.CompiledFileExt, &LibOptions.SourceFileExt, &LibOptions.FormFileExt}) {
        stamp.Text += *part;
        stamp.Text += u'\n';
    }
    for (const UString &line : LibOptions.SearchPath) {
        stamp.Text += line;
        stamp.Text += u'\n';
    }
    return true;
}

void TatCustomScripter::PausedChanged(TatVirtualMachine &machine, bool paused)
{
    for (const auto &s : *FScripts) {
        TatVirtualMachine *m = s->VirtualMachine();
        // Brings every other machine to the same pause state, skipping those already in it.
        if (m && m != &machine && m->Paused() != paused)
            m->SetPaused(paused);
    }
}

bool TatCustomScripter::DoDebugHook()
{
    // Reports whether a handler ran, letting the caller fall back when none is set.
    if (!OnDebugHook)
        return false;
    OnDebugHook(*this);
    return true;
}

void TatCustomScripter::DoSingleDebugHook()
{
    if (OnSingleDebugHook)
        OnSingleDebugHook(*this);
}

void TatCustomScripter::DoBreakpointStop()
{
    if (OnBreakpointStop)
        OnBreakpointStop(*this);
}

void TatCustomScripter::ScriptLibraryRemoved(TatScripterLibrary *library)
{
    // Scripts compiled against the library's members would call into freed members: they
    // compile again at their next run. A running script keeps its code until it ends.
    const TatScript *own = nullptr;
    // The library's own internal script is never cleared.
    if (auto *scriptLibrary = dynamic_cast<TatScriptBasedLibrary *>(library))
        own = scriptLibrary->InternalScript();
    for (const auto &s : *FScripts) {
        TatVirtualMachine *m = s->VirtualMachine();
        // Skipped: the library's script, scripts without a machine, running or compiling scripts,
        // and scripts not compiled; the rest are cleared and compile again at their next run.
        if (s.get() == own || !m || m->Running() || s->Compiling() || !s->SilentCompiled())
            continue;
        s->Clear();
    }
}

// ---- TatScripterLink ------------------------------------------------------------------------------------

void TatCustomScripter::ScriptDestroying(TatScript &script)
{
    // Its identity may be reused by a later script: nothing may stay bound to it.
    if (FEventBroker)
        FEventBroker->UnsetScriptEvents(&script);
}

void *TatCustomScripter::ScriptInstance(TatScript &running, int index) const
{
    TatScript &script = ObjectsOwner(running);
    // Null when the resolved script has no default instances or the item is missing.
    const TatObject *o = script.HasDefInstances() ? script.DefInstances().GetItem(index) : nullptr;
    return o ? const_cast<void *>(TObject::AddressOf(o->Instance())) : nullptr;
}

int TatCustomScripter::InternalObjectClassIndex(TatScript &script) const
{
    const TatObject *o = ObjectsOwner(script).IntInstance();
    // Without an internal object or its class, the registry's general internal class index is
    // used.
    return o && o->atClass() ? o->atClass()->Index() : InternalClass()->Index();
}

// ---- TatCompilerHost -------------------------------------------------------------------------------------

bool TatCustomScripter::FindProperty(TatClass *cls, const UString &name, bool classLevel, TatHostProperty &out) const
{
    if (!cls)
        return false;
    // classLevel selects the class-level properties instead of the instance ones.
    TatProperty *p = classLevel ? cls->ClassPropertyByName(name) : cls->PropertyByName(name);
    if (!p)
        return false;
    TatClass *owner = p->atClass();
    // Reset first so no field of an earlier lookup survives into this description.
    out = TatHostProperty{};
    out.Name = p->Name();
    out.Index = p->Index();
    // -1 and an empty name stand for a property that has no owner class.
    out.ClassIndex = owner ? owner->Index() : -1;
    out.ClassName = owner ? owner->Name() : UString();
    // Readable and writable simply mean a getter or a setter is present.
    out.CanRead = bool(p->Getter);
    out.CanWrite = bool(p->Setter);
    out.IndexCount = p->IndexCount;
    TatClass *valueClass = nullptr;
    // A class registered because of this member is recorded as implicit, so that compiled
    // code stores it and a scripter loading the code registers it again.
    if (p->UpdateObjectInfo(valueClass) && valueClass)
        valueClass->SetImplicitElement(p);
    out.PropertyClass = valueClass;
    return true;
}

bool TatCustomScripter::FindMethod(TatClass *cls, const UString &name, bool classLevel, TatHostMethod &out) const
{
    if (!cls)
        return false;
    TatMethod *m = classLevel ? cls->ClassMethodByName(name) : cls->MethodByName(name);
    if (!m)
        return false;
    TatClass *owner = m->atClass();
    out = TatHostMethod{};
    out.Name = m->Name();
    out.Index = m->Index();
    out.ClassIndex = owner ? owner->Index() : -1;
    out.ClassName = owner ? owner->Name() : UString();
    out.ArgCount = m->ArgCount();
    out.DefArgCount = m->DefArgCount;
    out.HasResult = m->ResultDataType != tkNone;
    // A Variant result also counts as an object result; its result class is then the variant class
    // rather than the one UpdateObjectInfo found.
    out.ResultIsObject = m->ResultDataType == tkClass || m->ResultDataType == tkVariant;
    if (out.ResultIsObject) {
        TatClass *resultClass = nullptr;
        if (m->UpdateObjectInfo(resultClass) && resultClass)
            resultClass->SetImplicitElement(m);
        out.ResultClass = m->ResultDataType == tkVariant ? VariantClass() : resultClass;
    }
    out.ByRefArgMask = std::uint32_t(m->ByRefArgMask);
    // Implemented means the method has a procedure attached.
    out.Implemented = bool(m->Proc);
    return true;
}

bool TatCustomScripter::FindDefaultProperty(TatClass *cls, TatHostProperty &out) const
{
    // A class without a default property yields false; otherwise the default property is looked up
    // by name at instance level.
    if (!cls || !cls->DefaultProperty())
        return false;
    return FindProperty(cls, cls->DefaultProperty()->Name(), false, out);
}

int TatCustomScripter::ScriptInstanceCount(TatScript &running) const
{
    TatScript &script = ObjectsOwner(running);
    // Zero when the resolved script has no default instances.
    return script.HasDefInstances() ? script.DefInstances().Count() : 0;
}

TatClass *TatCustomScripter::ScriptInstanceClass(TatScript &running, int index) const
{
    TatScript &script = ObjectsOwner(running);
    const TatObject *o = script.HasDefInstances() ? script.DefInstances().GetItem(index) : nullptr;
    return o ? o->atClass() : nullptr;
}

TatClass *TatCustomScripter::DefaultInstanceClass(int index) const
{
    // Reads the registry's default instances shared by all scripts, not a script's own.
    const TatObject *o = TatScripterRegistry::DefaultInstances().GetItem(index);
    return o ? o->atClass() : nullptr;
}

void TatCustomScripter::UnknownElement(TatScript &, TElementContext &context)
{
    // Having this handler set also turns off compile stamps, as CompileStamp shows.
    if (OnUnknownElement)
        OnUnknownElement(*this, context);
}

} // namespace tarn
