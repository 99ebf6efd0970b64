#pragma once
// Event binding: the scripter's event broker installs script routines as handlers of host
// event properties (event_property.h).
//
// For every assignment the broker creates a dispatcher and installs the dispatcher's handler
// in the event property; the dispatcher remembers the handler that was there before, so the
// assignments form a chain that can be unwound. Which handler code fits which event type is
// said by the event adapters of one process-wide list: each names a dispatcher class whose
// handler has that event type's parameters. TatEventDispatcherOf<Params...> makes such a
// class for a C++ signature; the Qt layer has one for signals (engine/qt/signal_events.h).
//
// Routine labels are qualified by the script: "[" + script identity + "]" + routine name, so
// the scripter runs the routine in the script that assigned it.
#include "codec/ustring.h"
#include "engine/host/class_members.h"
#include "engine/host/event_property.h"
#include "engine/host/host_call.h"
#include "engine/runtime/variant.h"
#include "engine/runtime/virtual_machine.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarn {

class TatCustomScripter;
class TatScript;
class TatScripterEventBroker;
class TatEventDispatcher;

// Where a new script handler goes relative to the handler it finds installed: replacing it
// (remembered, not called), before it, or after it.
enum TatEventPlacement { epReplaceCall, epTopCall, epBottomCall };
// The placement a script's assignment of a routine uses: epReplaceCall, epTopCall, epBottomCall.
enum TEventSetMode { esReplaceEvent, esAddEventOnTop, esAddEventOnBottom };
// What a script's assignment of an empty value does.
enum TEventUnsetMode { euReplaceNil, euOriginalEvent, euClearEvent, euPreviousEvent };

// The class of a dispatcher: makes a new one.
using TDispatcherClass = std::unique_ptr<TatEventDispatcher> (*)();

class TatEventAdapter {
public:
    const TatTypeInfo *RttiInfo() const { return FRttiInfo; }
    TMethodCode MethodCode() const { return FMethodCode; }
    TDispatcherClass DispatcherClass() const { return FDispatcherClass; }
    void Assign(const TatEventAdapter &source)
    {
        FRttiInfo = source.FRttiInfo;
        FMethodCode = source.FMethodCode;
        FDispatcherClass = source.FDispatcherClass;
    }

private:
    friend class TatEventAdapters;
    const TatTypeInfo *FRttiInfo = nullptr;
    TMethodCode FMethodCode = nullptr;
    TDispatcherClass FDispatcherClass = nullptr;
};

class TatEventAdapters {
public:
    // With check, an adapter of the same type information is reused and overwritten.
    TatEventAdapter *DefineEventAdapter(const TatTypeInfo *rttiInfo, TDispatcherClass dispatcherClass,
                                        TMethodCode methodCode, bool check = true);
    // The first adapter of exactly that type information.
    TatEventAdapter *FindAdapter(const TatTypeInfo *rttiInfo) const;
    // The adapter of the property's event type, the last registered first; a property that
    // is missing or has no adapter is an EatScripterFatal.
    TatEventAdapter *AdapterByPropInfo(const TatEventPropInfo *propInfo) const;
    int Count() const { return int(FItems.size()); }
    TatEventAdapter *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TatEventAdapter>> FItems;
};

// The process-wide adapter list every broker reads.
TatEventAdapters &GlobalEventAdapters();

// Watches the destruction of a dispatcher's instance: as a host object (~TObject), and
// through the watches other layers add (a QObject's destroyed signal).
class TatDispatcherRemoveNotificator final : public TFreeNotification {
public:
    explicit TatDispatcherRemoveNotificator(TatEventDispatcher &dispatcher);
    ~TatDispatcherRemoveNotificator();
    TatDispatcherRemoveNotificator(const TatDispatcherRemoveNotificator &) = delete;
    TatDispatcherRemoveNotificator &operator=(const TatDispatcherRemoveNotificator &) = delete;
    void FreeNotify(const TObject *object) override;
    // Stops every watch (the instance went away or the dispatcher goes).
    void StopWatching();

private:
    TatEventDispatcher &FDispatcher;
    const void *FWatched = nullptr;
    std::vector<std::function<void()>> FStops;
};

class TatEventDispatcher {
public:
    // Extra destruction watches: given the instance, a watch calls dispatcher.InstanceDestroyed()
    // when it goes and returns what stops watching (none when it does not apply).
    using TatInstanceWatcher =
        std::function<std::function<void()>(TObject &instance, TatEventDispatcher &dispatcher)>;
    static void AddInstanceWatcher(TatInstanceWatcher watcher);

    virtual ~TatEventDispatcher();
    TatEventDispatcher(const TatEventDispatcher &) = delete;
    TatEventDispatcher &operator=(const TatEventDispatcher &) = delete;

    TatScripterEventBroker *EventBroker() const { return FBroker; }
    TatCustomScripter *Scripter() const { return FScripter; }
    TatScript *Script() const { return FScript; }
    const TMethod &BeforeCall() const { return FBeforeCall; }
    const TMethod &AfterCall() const { return FAfterCall; }
    const TMethod &OldCall() const { return FOldCall; }
    const TMethod &CustomCall() const { return FCustomCall; }
    void SetCustomCall(const TMethod &m) { FCustomCall = m; }
    // "[n]Name"; "[n]" alone for a dispatcher that stands for no handler.
    const UString &RoutineName() const { return FRoutineName; }
    const TatEventAdapter *Adapter() const { return &FAdapter; }
    // None once the instance was destroyed.
    TObject *Instance() const { return FInstance; }
    const TatEventPropInfo *PropInfo() const { return FPropInfo; }
    bool IsComponent() const { return FIsComponent; }
    // What is installed in the event property: the adapter's code bound to this dispatcher.
    TMethod Handler() const;

    // Removes this dispatcher from its event (and frees it); false when it is not found
    // in the event's chain or OnUnsettingEvent refuses.
    bool Unset();
    // The instance is going away: forget it; nothing is restored on a dying object.
    void InstanceDestroyed();

    // The dispatcher a handler is bound to, none for a handler bound to anything else.
    static TatEventDispatcher *FromHandler(const TMethod &handler);
    static bool Alive(const TatEventDispatcher *dispatcher);

protected:
    TatEventDispatcher();
    // Asks the broker's OnExecuteEvent whether to run the routine.
    bool ShouldExecute();
    // Runs the routine on the scripter with the arguments; by-reference parameters of the
    // routine write back into args. A dispatcher that stands for no handler runs nothing.
    Variant ExecuteRoutine(std::vector<Variant> &args);

private:
    friend class TatScripterEventBroker;
    TMethod FBeforeCall;
    TMethod FAfterCall;
    TMethod FOldCall;
    TatCustomScripter *FScripter = nullptr;
    UString FRoutineName;
    TMethod FCustomCall;
    TatEventAdapter FAdapter;
    TObject *FInstance = nullptr;
    const TatEventPropInfo *FPropInfo = nullptr;
    std::unique_ptr<TatDispatcherRemoveNotificator> FNotificator;
    bool FIsComponent = false;
    TatScript *FScript = nullptr;
    TatScripterEventBroker *FBroker = nullptr;
};

class TatScripterEventBroker {
public:
    using TExecuteEventProc = std::function<void(TatEventDispatcher &dispatcher, bool &execute)>;
    using TSettingEventProc =
        std::function<void(TatScripterEventBroker &sender, TObject *instance, const UString &propName,
                           const UString &routineName, TatCustomScripter *scripter, TatEventPlacement placement,
                           bool &procede)>;
    using TSetEventProc = std::function<void(TatEventDispatcher &dispatcher)>;
    using TUnsetEventProc = std::function<void(TatEventDispatcher &dispatcher, bool &procede)>;

    explicit TatScripterEventBroker(TatCustomScripter *scripter, TatEventAdapters *adapters = &GlobalEventAdapters());
    ~TatScripterEventBroker();
    TatScripterEventBroker(const TatScripterEventBroker &) = delete;
    TatScripterEventBroker &operator=(const TatScripterEventBroker &) = delete;

    TatCustomScripter *Scripter() const { return FScripter; }
    TatEventAdapters *EventAdapters() const { return FEventAdapters; }
    int DispatcherCount() const { return int(FDispatchers.size()); }
    TatEventDispatcher *Dispatcher(int i) const
    {
        return (i >= 0 && i < DispatcherCount()) ? FDispatchers[size_t(i)].get() : nullptr;
    }

    // Installs a dispatcher for the routine (OnSettingEvent may refuse: none is returned).
    TatEventDispatcher *SetEvent(TObject *instance, const UString &propName, const UString &routineName,
                                 TatCustomScripter *scripter, TatEventPlacement placement, TatScript *script = nullptr);
    // Removes the first dispatcher of this broker along the event's chain that matches the
    // routine (qualified or not; empty: any) and scripter (none: any).
    bool UnsetEvent(TObject *instance, const UString &propName, const UString &routineName,
                    TatCustomScripter *scripter);
    // Removes every dispatcher of this broker from the event; true when one was removed.
    bool UnsetEvents(TObject *instance, const UString &propName);
    // Unsets every dispatcher of the broker, the last created first.
    void UnsetAllEvents();
    // The routine of the first dispatcher of this broker and scripter along the chain,
    // without its "[n]"; empty when none.
    UString GetAssignedRoutineName(TObject *instance, const UString &propName, TatCustomScripter *scripter);

    // ---- what the scripter uses ----------------------------------------------------------
    // The installation step of SetEvent (no OnSettingEvent question).
    TatEventDispatcher *InstallEvent(TObject &instance, const TatEventPropInfo &prop, const UString &routineName,
                                     TatCustomScripter *scripter, TatEventPlacement placement, TatScript *script);
    // Removes the first matching dispatcher along the chain (or exactly `target`).
    bool RemoveDispatcher(TObject *instance, const TatEventPropInfo &prop, const UString &routineName,
                          TatCustomScripter *scripter, TatEventDispatcher *target = nullptr);
    // Unsets the dispatchers of the script, or only those whose routine `keep` refuses.
    void UnsetScriptEvents(const TatScript *script, const std::function<bool(const UString &routine)> &keep = {});

    TExecuteEventProc OnExecuteEvent;
    TSettingEventProc OnSettingEvent;
    TSetEventProc OnSetEvent;
    TUnsetEventProc OnUnsettingEvent;

    // The label without its "[n]" qualification.
    static UString UnqualifiedName(const UString &label);

private:
    const TatEventPropInfo &CheckedProperty(TObject *instance, const UString &propName, const char16_t *missing);
    void FreeDispatcher(TatEventDispatcher *dispatcher);

    TatCustomScripter *FScripter;
    std::vector<std::unique_ptr<TatEventDispatcher>> FDispatchers;
    TatEventAdapters *FEventAdapters;
    bool FDestroying = false;
};

// ---- dispatchers of C++ event signatures ------------------------------------------------------

namespace event_args {

template <class T>
Variant ToVariant(const T &v)
{
    using D = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<D, bool>)
        return Variant(v);
    else if constexpr (std::is_integral_v<D> && sizeof(D) <= 4)
        return Variant(std::int32_t(v));
    else if constexpr (std::is_integral_v<D>)
        return Variant(std::int64_t(v));
    else if constexpr (std::is_floating_point_v<D>)
        return Variant(double(v));
    else if constexpr (std::is_same_v<D, UString> || std::is_same_v<D, Variant>)
        return Variant(v);
    else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<D>>>)
        return ObjectToVariant(v);
    else
        static_assert(sizeof(D) == 0, "no script value for this event argument type");
}

template <class T>
void Assign(T &target, const Variant &v)
{
    if constexpr (std::is_same_v<T, bool>)
        target = v.toBoolean();
    else if constexpr (std::is_integral_v<T>)
        target = T(v.toInt64());
    else if constexpr (std::is_floating_point_v<T>)
        target = T(v.toDouble());
    else if constexpr (std::is_same_v<T, UString>)
        target = v.toUString();
    else if constexpr (std::is_same_v<T, Variant>)
        target = v;
    else if constexpr (std::is_pointer_v<T>)
        target = dynamic_cast<T>(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(v)));
    else
        static_assert(sizeof(T) == 0, "no write-back for this event argument type");
}

// By-reference (non-const) parameters take the routine's value back.
template <class P>
void WriteBack(std::remove_reference_t<P> &arg, const Variant &v)
{
    if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
        Assign(arg, v);
}

} // namespace event_args

// The dispatcher class of the event signature  void(Params...)  (reference parameters are
// var parameters). Its handler asks OnExecuteEvent, calls the handler it was placed after,
// runs the routine with the arguments and calls the handler it was placed before. Failures
// of the routine reach the code that fired the event.
template <class... Params>
class TatEventDispatcherOf : public TatEventDispatcher {
public:
    using Signature = TatEventSignature<Params...>;

    static std::unique_ptr<TatEventDispatcher> Create() { return std::make_unique<TatEventDispatcherOf>(); }
    static TMethodCode HandlerCode() { return reinterpret_cast<TMethodCode>(&Handler); }
    // Registers this class as the adapter of the event type (an existing one is overwritten).
    static TatEventAdapter *DefineAdapter(const TatTypeInfo *eventType)
    {
        return GlobalEventAdapters().DefineEventAdapter(eventType, &Create, HandlerCode(), true);
    }

    static void Handler(void *self, Params... args)
    {
        auto *d = static_cast<TatEventDispatcherOf *>(static_cast<TatEventDispatcher *>(self));
        // The routine may unset this dispatcher: what comes after it is read first.
        const TMethod before = d->BeforeCall(), after = d->AfterCall();
        const bool run = d->ShouldExecute();
        Signature::Call(before, args...);
        if (run && Alive(d)) {
            std::vector<Variant> values{event_args::ToVariant(args)...};
            d->ExecuteRoutine(values);
            [[maybe_unused]] size_t i = 0;
            (event_args::WriteBack<Params>(args, values[i++]), ...);
        }
        Signature::Call(after, args...);
    }
};

} // namespace tarn
