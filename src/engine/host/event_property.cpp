/*
 * Turns host events into script properties. Published tkMethod properties are wrapped once each in
 * a TatPublishedEventProp and kept for the whole process. FindEventProperty looks through the
 * class chain first and then the registered resolvers. DefineEventProperty attaches getter and
 * setter procs to a script class. Those procs carry the TatEventPropInfo as their data and hand
 * the real work to the registry's OnTranslateMethodGetter/OnTranslateMethodSetter hooks.
 */
#include "engine/host/event_property.h"

#include "engine/host/class_members.h"
#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

namespace {

// A published property of kind tkMethod, through its raw handler accessors.
class TatPublishedEventProp final : public TatEventPropInfo {
public:
    explicit TatPublishedEventProp(const TatPropInfo &info) : FInfo(info) {}
    UString Name() const override { return FInfo.Name; }
    const TatTypeInfo *EventType() const override { return FInfo.PropType; }
    TMethod GetHandler(TObject &instance) const override
    {
        // A property without a read accessor reads as an empty TMethod.
        return FInfo.GetMethod ? FInfo.GetMethod(instance) : TMethod{};
    }
    void SetHandler(TObject &instance, const TMethod &handler) const override
    {
        if (FInfo.SetMethod)
            FInfo.SetMethod(instance, handler);
    }

private:
    // Holds a reference, so the TatPropInfo must outlive this wrapper.
    const TatPropInfo &FInfo;
};

std::vector<TatEventPropertyResolver> &resolvers()
{
    static std::vector<TatEventPropertyResolver> list;
    return list;
}

// Reports a runtime error naming the event when the machine has no current host object.
TObject &eventObject(TatVirtualMachine &machine, const TatEventPropInfo &event)
{
    TObject *o = CurrentHostObject(machine);
    if (!o)
        machine.RuntimeError(FormatMessage(u"Object required to access property: '%s'", {event.Name()}));
    return *o;
}

} // namespace

const TatEventPropInfo *EventPropInfoOf(const TatPropInfo *info)
{
    if (!info || info->Kind != tkMethod)
        return nullptr;
    // Keyed by the TatPropInfo's address, so repeated calls for one property return the same
    // pointer, which lasts for the process.
    static std::unordered_map<const TatPropInfo *, std::unique_ptr<TatPublishedEventProp>> interned;
    auto &slot = interned[info];
    if (!slot)
        slot = std::make_unique<TatPublishedEventProp>(*info);
    return slot.get();
}

const TatEventPropInfo *FindEventProperty(TObject &instance, UStringView name)
{
    // An empty name finds nothing.
    if (name.empty())
        return nullptr;
    // The most derived class that publishes the name decides, as for the registry import.
    for (TClass c = instance.ClassType(); c; c = c->ClassParent())
        for (const TatPropInfo &info : c->Published())
            if (SameText(info.Name, name))
                return info.Kind == tkMethod ? EventPropInfoOf(&info) : nullptr;
    // Resolvers are asked in the order they were registered, and the first non-null answer wins.
    for (const auto &resolve : resolvers())
        if (const TatEventPropInfo *found = resolve(instance, name))
            return found;
    return nullptr;
}

void RegisterEventPropertyResolver(TatEventPropertyResolver resolver)
{
    // Empty resolvers are dropped, so the loop above can call each one without checking.
    if (resolver)
        resolvers().push_back(std::move(resolver));
}

TMachineProc EventGetterProc(const TatEventPropInfo *info)
{
    if (!info)
        return {};
    return {[](void *data, TatVirtualMachine &machine) {
                // The const_cast below only fits the info into the void* data slot. Here it is
                // read back as const.
                const auto &event = *static_cast<const TatEventPropInfo *>(data);
                TObject &object = eventObject(machine, event);
                // Stays null unless the registry's hook fills it in.
                Variant value = Variant::null();
                TatScripterRegistry *registry = RegistryOf(machine);
                if (registry && registry->OnTranslateMethodGetter)
                    registry->OnTranslateMethodGetter(machine, object, event, value);
                machine.ReturnOutputArg(value);
            },
            const_cast<TatEventPropInfo *>(info)};
}

TMachineProc EventSetterProc(const TatEventPropInfo *info)
{
    if (!info)
        return {};
    return {[](void *data, TatVirtualMachine &machine) {
                const auto &event = *static_cast<const TatEventPropInfo *>(data);
                TObject &object = eventObject(machine, event);
                TatScripterRegistry *registry = RegistryOf(machine);
                // Without a registry or hook, assigning to the event does nothing.
                if (registry && registry->OnTranslateMethodSetter)
                    registry->OnTranslateMethodSetter(machine, object, event, machine.GetInputArg(0));
            },
            const_cast<TatEventPropInfo *>(info)};
}

TatProperty *DefineEventProperty(TatClass &cls, const TatEventPropInfo &info)
{
    TatProperty *p = cls.SetProp(info.Name(), tkMethod, EventGetterProc(&info), EventSetterProc(&info));
    // SetProp may return null, and then nothing is recorded.
    if (p) {
        p->EventInfo = &info;
        p->PropType = info.EventType();
    }
    return p;
}

} // namespace tarn
