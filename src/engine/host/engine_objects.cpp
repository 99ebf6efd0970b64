/*
 * Publishes the machine object's read-only properties. Every getter except Scripter goes through
 * machineOf, which calls Machine(), so reading any machine state after the scripter has lost that
 * machine throws. Scripter reads the registry directly.
 */
#include "engine/host/engine_objects.h"

#include "engine/host/class_members.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

namespace {

// Boolean properties describe their type with this two-value enumeration.
const TatTypeInfo kBooleanType{tkEnumeration, u"Boolean", {u"False", u"True"}, 0, true, nullptr};

// Getters receive the object as a TObject; these properties are listed only for TatMachineObject's
// class.
const TatMachineObject &self(const TObject &o) { return static_cast<const TatMachineObject &>(o); }
TatVirtualMachine &machineOf(const TObject &o) { return self(o).Machine(); }

// Gives null when the registry has no scripter object.
Variant scripterOf(const TObject &o)
{
    TatScripterRegistry &r = self(o).Scripter();
    if (TObject *so = r.ScripterObject())
        return ObjectToVariant(so);
    return Variant::null();
}

// Every setter is null, so all the properties are read-only; integer values are widened to 64
// bits.
const TatPropInfo kMachineProperties[] = {
    {u"Scripter", tkVariant, nullptr, nullptr, &scripterOf, nullptr},
    {u"Running", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(machineOf(o).Running()); }, nullptr},
    {u"Halted", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(machineOf(o).Halted()); }, nullptr},
    {u"Paused", tkEnumeration, &kBooleanType, nullptr,
     [](const TObject &o) { return Variant(machineOf(o).Paused()); }, nullptr},
    {u"LastExceptionMessage", tkUString, nullptr, nullptr,
     [](const TObject &o) { return Variant(machineOf(o).LastExceptionMessage()); }, nullptr},
    {u"LastExceptionHelpContext", tkInteger, nullptr, nullptr,
     [](const TObject &o) { return Variant(std::int64_t(machineOf(o).LastExceptionHelpContext())); }, nullptr},
    {u"LastExceptionClassName", tkUString, nullptr, nullptr,
     [](const TObject &o) { return Variant(machineOf(o).LastExceptionClassName()); }, nullptr},
    {u"LastExceptionLine", tkInteger, nullptr, nullptr,
     [](const TObject &o) { return Variant(std::int64_t(machineOf(o).LastExceptionLine())); }, nullptr},
    {u"LastExceptionCol", tkInteger, nullptr, nullptr,
     [](const TObject &o) { return Variant(std::int64_t(machineOf(o).LastExceptionCol())); }, nullptr},
};

} // namespace

TClass TatMachineObject::StaticClass() noexcept
{
    // Built once, on first call, with TatEngineObject's class as parent and the properties from
    // PublishedProperties.
    static const TatHostClass cls(u"TatVirtualMachine", TatEngineObject::StaticClass(), &PublishedProperties);
    return &cls;
}

std::span<const TatPropInfo> TatMachineObject::PublishedProperties()
{
    return kMachineProperties;
}

TatVirtualMachine &TatMachineObject::Machine() const
{
    // The stored pointer is checked against the scripter's machines before it is dereferenced.
    if (!FScripter->HasMachine(FMachine))
        throw Exception(u"The machine of this object no longer exists");
    return *FMachine;
}

} // namespace tarn
