// The scripter's side of event binding: the switches, the translate accessors through which
// scripts read and assign event properties, and the script life cycle of bindings.
#include "engine/host/scripter.h"

#include "engine/host/component.h"
#include "engine/pascal/pascal_script.h"
#include "engine/runtime/errors.h"

#include <cstdint>

namespace tarn {

namespace {

// At least four upper-case hexadecimal digits.
UString hex4(std::uintptr_t v)
{
    // Digits are produced from the lowest nibble up, each inserted at the front, then padded with
    // zeros; so 0x1A gives "001A", 0 gives "0000", and a value wider than four digits keeps all of
    // them, with nothing cut off.
    static const char16_t digits[] = u"0123456789ABCDEF";
    UString out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    while (out.size() < 4)
        out.insert(out.begin(), u'0');
    return out;
}

// Empty, Null, an empty text and integer 0 name no routine.
bool namesRoutine(const Variant &value)
{
    // Unwrapping a by-reference variant first means a value passed by var is judged on what it
    // holds.
    const Variant &v = value.deref();
    if (v.isEmpty() || v.isNull())
        return false;
    // Integer kinds are tested by number, so 0 names nothing and 5 names a routine; every other
    // kind is judged by its text.
    if (v.isIntegerKind())
        return v.toInt64() != 0;
    return !v.toUString().empty();
}

// EventSetMode decides where a new binding goes: the two "add" modes call the script routine
// before or after the existing handler, and every other mode replaces it.
TatEventPlacement placementOf(TEventSetMode mode)
{
    switch (mode) {
    case esAddEventOnTop: return epTopCall;
    case esAddEventOnBottom: return epBottomCall;
    default: return epReplaceCall;
    }
}

} // namespace

void TatCustomScripter::SetEventSupport(bool v)
{
    // An unchanged switch is skipped, except that enabling again when the getter was cleared
    // reinstalls both accessors.
    if (v == FEventSupport && (!v || OnTranslateMethodGetter))
        return;
    FEventSupport = v;
    if (v) {
        // Setting the tkMethod bit lets method-typed (event) properties through the type filter,
        // so scripts can reach them.
        TypeInfoFilter |= 1u << tkMethod;
        // Both accessors capture this, so they stay valid only while this scripter lives.
        OnTranslateMethodGetter = [this](TatVirtualMachine &m, TObject &o, const TatEventPropInfo &i, Variant &value) {
            TranslateMethodGetter(m, o, i, value);
        };
        OnTranslateMethodSetter = [this](TatVirtualMachine &m, TObject &o, const TatEventPropInfo &i,
                                         const Variant &value) { TranslateMethodSetter(m, o, i, value); };
    } else {
        TypeInfoFilter &= ~(1u << tkMethod);
        OnTranslateMethodGetter = nullptr;
        OnTranslateMethodSetter = nullptr;
    }
}

void TatCustomScripter::TranslateMethodGetter(TatVirtualMachine &, TObject &instance, const TatEventPropInfo &info,
                                              Variant &value)
{
    const TMethod handler = info.GetHandler(instance);
    const TatEventDispatcher *d = TatEventDispatcher::FromHandler(handler);
    // A handler installed by this scripter's dispatcher reads back as the script routine's name,
    // so scripts can compare it or assign it elsewhere.
    if (d && d->Scripter() == this) {
        value = Variant(d->RoutineName());
        return;
    }
    // Any other handler reads as "@" plus the data and code addresses in hex; for example, data
    // 0x10 and code 0xFF give "@0010-00FF".
    value = Variant(u"@" + hex4(reinterpret_cast<std::uintptr_t>(handler.Data)) + u"-" +
                    hex4(reinterpret_cast<std::uintptr_t>(handler.Code)));
}

void TatCustomScripter::TranslateMethodSetter(TatVirtualMachine &, TObject &instance, const TatEventPropInfo &info,
                                              const Variant &value)
{
    TatScripterEventBroker &broker = *FEventBroker;
    // A value that names a routine is bound through the broker, placed by EventSetMode and tied to
    // the current script.
    if (namesRoutine(value)) {
        broker.InstallEvent(instance, info, value.deref().toUString(), this, placementOf(EventSetMode),
                            CurrentScript());
        return;
    }
    switch (EventUnsetMode) {
    // A replacing binding with an empty routine name is installed instead of a real one.
    case euReplaceNil:
        broker.InstallEvent(instance, info, {}, this, epReplaceCall, CurrentScript());
        break;
    case euOriginalEvent:
        // RemoveDispatcher is called with no scripter until it reports that nothing was removed.
        while (broker.RemoveDispatcher(&instance, info, {}, nullptr)) {
        }
        break;
    case euClearEvent:
        // The handler is set to empty directly on the instance, without going through the broker.
        info.SetHandler(instance, {});
        break;
    case euPreviousEvent:
        // Only one call is made, for this scripter's dispatcher.
        broker.RemoveDispatcher(&instance, info, {}, this);
        break;
    }
}

UString TatCustomScripter::BuildEventHandlerName(const TObject *instance, const UString &propName) const
{
    const auto *component = dynamic_cast<const TComponent *>(instance);
    UString name = component ? component->Name() : UString();
    // A leading "On" in any case is dropped: component "Button1" with "OnClick" gives
    // "Button1Click", and an object that is not a component gives "Click".
    if (propName.size() >= 2 && SameText(UStringView(propName).substr(0, 2), u"on"))
        return name + propName.substr(2);
    return name + propName;
}

int TatCustomScripter::DeclareEventHandler(const UString &procName)
{
    // Only Pascal scripts can have a routine declared; any other script, or none, yields 0.
    auto *script = dynamic_cast<TatPascalScript *>(FCurrentScript);
    if (!script)
        return 0;
    // The guard sets FRefactoring for the duration of the declaration and restores its earlier
    // value on every exit, exceptions included, so ReleaseScriptBindings sees the edit as a
    // refactoring.
    struct Refactoring {
        bool &flag;
        bool saved;
        explicit Refactoring(bool &f) : flag(f), saved(f) { flag = true; }
        ~Refactoring() { flag = saved; }
    } refactoring(FRefactoring);
    return script->Refactor().DeclareRoutine(procName);
}

void TatCustomScripter::ScriptCompiled(TatScript &script)
{
    // Bindings survive a compilation while their routine still exists; the others would
    // fail at every event.
    FEventBroker->UnsetScriptEvents(&script, [&script](const UString &routine) {
        // Bindings for which this returns true are kept: those with an empty routine name, and
        // those whose routine the compiled script still defines.
        return routine.empty() || script.ScriptInfo().RoutineByName(routine) != nullptr;
    });
}

void TatCustomScripter::ReleaseScriptBindings(TatScript &script)
{
    // A routine added by a refactoring edit keeps the others bound; compiling the edited
    // source drops those whose routine is gone.
    if (FRefactoring)
        return;
    // With no filter, every binding of the script is released.
    FEventBroker->UnsetScriptEvents(&script);
}

} // namespace tarn
