/*
 * Binds script routines to the event properties of host objects. For each method type, an adapter
 * names the dispatcher class to make and the native method code that handles the event. Installing
 * makes a dispatcher, saves the property's previous handler in it and sets the dispatcher's
 * handler, so dispatchers form a chain through FOldCall. The broker owns its dispatchers in
 * FDispatchers; removal unlinks one from the chain and frees it. A process-wide set of live
 * dispatchers lets a handler be recognised as one, and a free notification forgets a destroyed
 * instance.
 */
#include "engine/host/event_broker.h"

#include "engine/host/component.h"
#include "engine/host/scripter.h"
#include "engine/runtime/errors.h"

#include <algorithm>
#include <unordered_set>

namespace tarn {

namespace {

const char16_t *const kNoPropertyInfo = u"Invalid property (event) information or property is not published";
const char16_t *const kCannotSet = u"Cannot set event without an instance and a published property name";
const char16_t *const kCannotUnset = u"Cannot unset event without an instance and a published property name";
const char16_t *const kCannotUnsetAll = u"Cannot unset events without an instance and a published property name";

// Handlers are bound to arbitrary objects; only addresses found here are dispatchers.
std::unordered_set<const void *> &liveDispatchers()
{
    // Dispatchers insert themselves in their constructor and erase themselves in their destructor.
    static std::unordered_set<const void *> set;
    return set;
}

std::vector<TatEventDispatcher::TatInstanceWatcher> &instanceWatchers()
{
    // Filled by AddInstanceWatcher; each new notificator calls every watcher and keeps the stop
    // functions they return.
    static std::vector<TatEventDispatcher::TatInstanceWatcher> list;
    return list;
}

// "[digits]Name" (a leading minus allowed): a label that already names its script.
bool isQualified(const UString &label)
{
    // "[12]Click", "[-3]Click" and "[5]" are qualified; "[]Click", "[-]Click" and "[1a]Click" are
    // not.
    if (label.empty() || label[0] != u'[')
        return false;
    const size_t close = label.find(u']');
    if (close == UString::npos || close < 2)
        return false;
    for (size_t i = 1; i < close; ++i)
        if (!((label[i] >= u'0' && label[i] <= u'9') || (i == 1 && label[i] == u'-' && close > 2)))
            return false;
    return true;
}

// An instance the broker may still touch: given, alive as a host object.
bool usable(const TObject *instance)
{
    // An instance counts only while its address still resolves to the same object.
    return instance && TObject::FromAddress(TObject::AddressOf(instance)) == instance;
}

} // namespace

// ---- adapters -------------------------------------------------------------------------------

TatEventAdapters &GlobalEventAdapters()
{
    // Brokers made without their own adapter list use this one.
    static TatEventAdapters list;
    return list;
}

TatEventAdapter *TatEventAdapters::DefineEventAdapter(const TatTypeInfo *rttiInfo, TDispatcherClass dispatcherClass,
                                                      TMethodCode methodCode, bool check)
{
    if (!rttiInfo || rttiInfo->Kind != tkMethod)
        throw EatScripterFatal(u"Invalid procedure type information on DefineEventAdapter");
    if (!dispatcherClass)
        throw EatScripterFatal(u"Invalid class reference on DefineEventAdapter");
    if (!methodCode)
        throw EatScripterFatal(u"Invalid method pointer on DefineEventAdapter");
    // With check, an existing adapter for the same type is updated in place; without it, a new
    // adapter is always appended.
    TatEventAdapter *adapter = check ? FindAdapter(rttiInfo) : nullptr;
    if (!adapter) {
        FItems.push_back(std::make_unique<TatEventAdapter>());
        adapter = FItems.back().get();
    }
    adapter->FRttiInfo = rttiInfo;
    adapter->FDispatcherClass = dispatcherClass;
    adapter->FMethodCode = methodCode;
    return adapter;
}

TatEventAdapter *TatEventAdapters::FindAdapter(const TatTypeInfo *rttiInfo) const
{
    for (const auto &a : FItems)
        if (a->FRttiInfo == rttiInfo)
            return a.get();
    return nullptr;
}

TatEventAdapter *TatEventAdapters::AdapterByPropInfo(const TatEventPropInfo *propInfo) const
{
    if (!propInfo)
        throw EatScripterFatal(kNoPropertyInfo);
    const TatTypeInfo *type = propInfo->EventType();
    // Searches from the end, so the adapter defined last for a type wins.
    if (type && type->Kind == tkMethod)
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            if ((*it)->FRttiInfo == type)
                return it->get();
    throw EatScripterFatal(FormatMessage(u"Event adapter not defined for '%s' property (%s)",
                                         {propInfo->Name(), type ? type->Name : UString()}));
}

// ---- dispatchers ------------------------------------------------------------------------------

TatDispatcherRemoveNotificator::TatDispatcherRemoveNotificator(TatEventDispatcher &dispatcher)
    : FDispatcher(dispatcher)
{
    TObject *instance = dispatcher.Instance();
    // Without an instance nothing is watched and FWatched stays null.
    if (!instance)
        return;
    // Kept as an address, which StopWatching later passes to RemoveFreeNotification.
    FWatched = TObject::AddressOf(instance);
    TObject::AddFreeNotification(instance, this);
    // Only non-empty stop functions are kept.
    for (const auto &watch : instanceWatchers())
        if (auto stop = watch(*instance, dispatcher))
            FStops.push_back(std::move(stop));
}

TatDispatcherRemoveNotificator::~TatDispatcherRemoveNotificator() { StopWatching(); }

void TatDispatcherRemoveNotificator::StopWatching()
{
    // Repeated calls do nothing, because FWatched and FStops are empty after the first.
    if (FWatched)
        TObject::RemoveFreeNotification(FWatched, this);
    FWatched = nullptr;
    // The stops are moved out first, so the list is already empty while they run.
    auto stops = std::move(FStops);
    FStops.clear();
    for (auto &stop : stops)
        stop();
}

void TatDispatcherRemoveNotificator::FreeNotify(const TObject *)
{
    FWatched = nullptr; // ~TObject dropped this watch already
    // The dispatcher then forgets its instance and runs the remaining stop functions.
    FDispatcher.InstanceDestroyed();
}

void TatEventDispatcher::AddInstanceWatcher(TatInstanceWatcher watcher)
{
    // Empty watchers are ignored; a watcher applies only to dispatchers installed after it is
    // added.
    if (watcher)
        instanceWatchers().push_back(std::move(watcher));
}

TatEventDispatcher::TatEventDispatcher() { liveDispatchers().insert(this); }

TatEventDispatcher::~TatEventDispatcher()
{
    // Once erased from the set, handlers pointing here are no longer accepted by FromHandler.
    liveDispatchers().erase(this);
    FNotificator.reset();
}

TMethod TatEventDispatcher::Handler() const
{
    // The adapter's method code with this dispatcher as the data; FromHandler reverses this.
    return {FAdapter.MethodCode(), const_cast<void *>(static_cast<const void *>(this))};
}

TatEventDispatcher *TatEventDispatcher::FromHandler(const TMethod &handler)
{
    // A handler whose data is not a live dispatcher is some other callback, and the chain ends
    // there.
    if (!handler.Code || !liveDispatchers().count(handler.Data))
        return nullptr;
    auto *d = static_cast<TatEventDispatcher *>(handler.Data);
    // Only the dispatcher's own handler; another callback bound to it is not a chain link.
    return handler.Code == d->FAdapter.MethodCode() ? d : nullptr;
}

bool TatEventDispatcher::Alive(const TatEventDispatcher *dispatcher)
{
    return dispatcher && liveDispatchers().count(dispatcher) != 0;
}

bool TatEventDispatcher::Unset()
{
    if (!FBroker || !FPropInfo)
        return false;
    // Passing itself as target removes exactly this dispatcher from its instance's chain.
    return FBroker->RemoveDispatcher(FInstance, *FPropInfo, {}, nullptr, this);
}

void TatEventDispatcher::InstanceDestroyed()
{
    // With FInstance null, Unset and UnsetAllEvents can no longer reach this dispatcher's chain.
    FInstance = nullptr;
    if (FNotificator)
        FNotificator->StopWatching();
}

bool TatEventDispatcher::ShouldExecute()
{
    bool execute = true;
    // OnExecuteEvent may clear execute to skip the routine.
    if (FBroker && FBroker->OnExecuteEvent)
        FBroker->OnExecuteEvent(*this, execute);
    return execute;
}

Variant TatEventDispatcher::ExecuteRoutine(std::vector<Variant> &args)
{
    // "[n]" alone must not run the main block: it stands for no handler.
    if (!FScripter || TatScripterEventBroker::UnqualifiedName(FRoutineName).empty())
        return {};
    std::vector<TatVarRec> typed;
    typed.reserve(args.size());
    for (Variant &a : args)
        typed.push_back(TatVarRec::VariantOf(a));
    const UString label = FRoutineName; // the routine may free this dispatcher
    return FScripter->ExecuteSubroutine(label, std::span<const TatVarRec>(typed.data(), typed.size()));
}

// ---- broker ----------------------------------------------------------------------------------

TatScripterEventBroker::TatScripterEventBroker(TatCustomScripter *scripter, TatEventAdapters *adapters)
    : FScripter(scripter), FEventAdapters(adapters ? adapters : &GlobalEventAdapters())
{
}

TatScripterEventBroker::~TatScripterEventBroker()
{
    // While FDestroying is set, OnUnsettingEvent is not asked, so it cannot veto any removal
    // during destruction.
    FDestroying = true;
    UnsetAllEvents();
    // Dispatchers that were not installed any more are freed here.
    FDispatchers.clear();
}

UString TatScripterEventBroker::UnqualifiedName(const UString &label)
{
    if (!isQualified(label))
        return label;
    // "[12]Click" gives "Click"; an unqualified label is returned unchanged.
    return label.substr(label.find(u']') + 1);
}

const TatEventPropInfo &TatScripterEventBroker::CheckedProperty(TObject *instance, const UString &propName,
                                                                const char16_t *missing)
{
    if (!instance || propName.empty())
        throw EatScripterFatal(missing);
    const TatEventPropInfo *prop = FindEventProperty(*instance, propName);
    if (!prop)
        throw EatScripterFatal(kNoPropertyInfo);
    return *prop;
}

TatEventDispatcher *TatScripterEventBroker::SetEvent(TObject *instance, const UString &propName,
                                                     const UString &routineName, TatCustomScripter *scripter,
                                                     TatEventPlacement placement, TatScript *script)
{
    if (!instance || propName.empty())
        throw EatScripterFatal(kCannotSet);
    if (OnSettingEvent) {
        bool procede = true;
        OnSettingEvent(*this, instance, propName, routineName, scripter, placement, procede);
        // A veto from OnSettingEvent installs nothing and gives null.
        if (!procede)
            return nullptr;
    }
    const TatEventPropInfo &prop = CheckedProperty(instance, propName, kCannotSet);
    return InstallEvent(*instance, prop, routineName, scripter, placement, script);
}

TatEventDispatcher *TatScripterEventBroker::InstallEvent(TObject &instance, const TatEventPropInfo &prop,
                                                         const UString &routineName, TatCustomScripter *scripter,
                                                         TatEventPlacement placement, TatScript *script)
{
    const TatEventAdapter *adapter = FEventAdapters->AdapterByPropInfo(&prop);
    // DispatcherClass is a factory; a null result throws.
    std::unique_ptr<TatEventDispatcher> made = adapter->DispatcherClass()();
    if (!made)
        throw EatScripterFatal(u"Invalid class reference on DefineEventAdapter");
    TatEventDispatcher *d = made.get();
    FDispatchers.push_back(std::move(made));
    d->FBroker = this;
    d->FAdapter.Assign(*adapter);
    d->FInstance = &instance;
    // Records whether the instance is a TComponent.
    d->FIsComponent = dynamic_cast<TComponent *>(&instance) != nullptr;
    d->FPropInfo = &prop;
    d->FScripter = scripter;
    // Without a given script, the scripter's current script is used.
    d->FScript = script ? script : (scripter ? scripter->CurrentScript() : nullptr);
    if (isQualified(routineName)) {
        // A label read back from an event ("[n]Name") keeps naming its own script, whose
        // life the binding then follows.
        d->FRoutineName = routineName;
        UString name = routineName;
        // A label that names no live machine leaves FScript null.
        TatVirtualMachine *machine = scripter ? scripter->GetInfoFromRoutineName(name) : nullptr;
        d->FScript = machine ? &machine->Script() : nullptr;
    } else {
        // The routine "Click" of a script whose identity is 7 becomes "[7]Click".
        d->FRoutineName = u"[" + IntToUStr(TatCustomScripter::ScriptIdentity(d->FScript)) + u"]" + routineName;
    }
    // Made after FInstance is set, since the notificator reads the instance from the dispatcher.
    d->FNotificator = std::make_unique<TatDispatcherRemoveNotificator>(*d);

    // FOldCall always holds the previous handler; epTopCall also keeps it as the one to run after,
    // epBottomCall as the one to run before.
    const TMethod previous = prop.GetHandler(instance);
    d->FOldCall = previous;
    if (placement == epTopCall)
        d->FAfterCall = previous;
    else if (placement == epBottomCall)
        d->FBeforeCall = previous;
    // The new dispatcher becomes the head of the chain.
    prop.SetHandler(instance, d->Handler());
    if (OnSetEvent)
        OnSetEvent(*d);
    return d;
}

bool TatScripterEventBroker::RemoveDispatcher(TObject *instance, const TatEventPropInfo &prop,
                                              const UString &routineName, TatCustomScripter *scripter,
                                              TatEventDispatcher *target)
{
    // A null or destroyed instance has no chain to walk.
    if (!usable(instance))
        return false;
    // With a target only that dispatcher matches. Otherwise a dispatcher must belong to this
    // broker (and to the scripter, when one is given). An empty name matches any dispatcher; an
    // unqualified name matches its label without the prefix, so "Click" matches "[7]Click".
    const auto matches = [&](TatEventDispatcher *d) {
        if (target)
            return d == target;
        if (d->FBroker != this || (scripter && d->FScripter != scripter))
            return false;
        return routineName.empty() || SameText(d->FRoutineName, routineName) ||
               (!isQualified(routineName) && SameText(UnqualifiedName(d->FRoutineName), routineName));
    };
    const TMethod current = prop.GetHandler(*instance);
    TatEventDispatcher *before = nullptr;
    TatEventDispatcher *found = nullptr;
    // A chain that runs into itself would never end; every dispatcher is passed once.
    std::unordered_set<const TatEventDispatcher *> seen;
    for (TatEventDispatcher *d = TatEventDispatcher::FromHandler(current); d && seen.insert(d).second;
         d = TatEventDispatcher::FromHandler(d->FOldCall)) {
        if (matches(d)) {
            found = d;
            break;
        }
        // before is the dispatcher just in front of the current one, nearer the head.
        before = d;
    }
    if (!found)
        return false;
    if (OnUnsettingEvent && !FDestroying) {
        bool procede = true;
        OnUnsettingEvent(*found, procede);
        if (!procede)
            return false;
    }
    // Unlinking: the dispatcher in front now calls whatever found called, and the property itself
    // is reset only when found is at the head.
    const TMethod foundHandler = found->Handler();
    const TMethod prev = found->FOldCall;
    if (before) {
        before->FOldCall = prev;
        if (before->FBeforeCall == foundHandler)
            before->FBeforeCall = prev;
        if (before->FAfterCall == foundHandler)
            before->FAfterCall = prev;
    }
    if (prop.GetHandler(*instance) == foundHandler)
        prop.SetHandler(*instance, prev);
    // Freed by the broker that made it, which may not be this one when a target is given.
    found->FBroker->FreeDispatcher(found);
    return true;
}

void TatScripterEventBroker::FreeDispatcher(TatEventDispatcher *dispatcher)
{
    auto it = std::find_if(FDispatchers.begin(), FDispatchers.end(),
                           [&](const auto &p) { return p.get() == dispatcher; });
    if (it == FDispatchers.end())
        return;
    // Moved out before erasing, so the dispatcher is destroyed only after the list is consistent
    // again.
    std::unique_ptr<TatEventDispatcher> freed = std::move(*it);
    FDispatchers.erase(it);
}

bool TatScripterEventBroker::UnsetEvent(TObject *instance, const UString &propName, const UString &routineName,
                                        TatCustomScripter *scripter)
{
    if (!instance || propName.empty())
        throw EatScripterFatal(kCannotUnset);
    const TatEventPropInfo &prop = CheckedProperty(instance, propName, kCannotUnset);
    return RemoveDispatcher(instance, prop, routineName, scripter);
}

bool TatScripterEventBroker::UnsetEvents(TObject *instance, const UString &propName)
{
    if (!instance || propName.empty())
        throw EatScripterFatal(kCannotUnsetAll);
    const TatEventPropInfo &prop = CheckedProperty(instance, propName, kCannotUnsetAll);
    bool any = false;
    // Each pass removes the first of this broker's dispatchers nearest the head; the loop ends
    // when none is left or a veto stops a removal.
    while (RemoveDispatcher(instance, prop, {}, nullptr))
        any = true;
    return any;
}

void TatScripterEventBroker::UnsetAllEvents()
{
    // Runs backwards, since each removal erases entries from FDispatchers.
    for (int i = DispatcherCount() - 1; i >= 0; --i) {
        if (i >= DispatcherCount())
            continue; // an earlier unset took more than one
        TatEventDispatcher *d = FDispatchers[size_t(i)].get();
        // Every instance still here is alive (destroyed ones were forgotten), components or
        // not; a dispatcher freed while installed would leave its handler dangling.
        if (d->FInstance && d->FPropInfo)
            RemoveDispatcher(d->FInstance, *d->FPropInfo, {}, nullptr, d);
    }
}

UString TatScripterEventBroker::GetAssignedRoutineName(TObject *instance, const UString &propName,
                                                       TatCustomScripter *scripter)
{
    if (!instance || propName.empty())
        throw EatScripterFatal(kNoPropertyInfo);
    const TatEventPropInfo &prop = CheckedProperty(instance, propName, kNoPropertyInfo);
    std::unordered_set<const TatEventDispatcher *> seen;
    // Reports the first of this broker's dispatchers from the head, without its script prefix.
    for (TatEventDispatcher *d = TatEventDispatcher::FromHandler(prop.GetHandler(*instance));
         d && seen.insert(d).second; d = TatEventDispatcher::FromHandler(d->FOldCall))
        if (d->FBroker == this && (!scripter || d->FScripter == scripter))
            return UnqualifiedName(d->FRoutineName);
    return {};
}

void TatScripterEventBroker::UnsetScriptEvents(const TatScript *script,
                                               const std::function<bool(const UString &routine)> &keep)
{
    for (int i = DispatcherCount() - 1; i >= 0; --i) {
        if (i >= DispatcherCount())
            continue;
        TatEventDispatcher *d = FDispatchers[size_t(i)].get();
        // Only dispatchers of this script are touched; keep may spare a routine by its unqualified
        // name.
        if (d->FScript != script || (keep && keep(UnqualifiedName(d->FRoutineName))))
            continue;
        if (d->FInstance && d->FPropInfo && RemoveDispatcher(d->FInstance, *d->FPropInfo, {}, nullptr, d))
            continue;
        // Not installed any more (or its instance is gone): it must not run the script's
        // routines under a label another script may take over.
        d->FScript = nullptr;
        // "[0]" is qualified with an empty routine name, so ExecuteRoutine runs nothing for it.
        d->FRoutineName = u"[0]";
    }
}

} // namespace tarn
