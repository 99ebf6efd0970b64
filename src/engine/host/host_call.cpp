/*
 * Turns the raw addresses that scripts pass as arguments into host objects and registry classes.
 * Each is checked against the live-object set or the registry's class list before it is used, and
 * objects and classes are wrapped back into the variants scripts hold.
 */
#include "engine/host/host_call.h"

#include "engine/host/classes.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"

#include <cstdint>

namespace tarn {

TObject *InputArgObject(TatVirtualMachine &m, int index)
{
    void *address = m.GetInputArgAsObject(index);
    if (!address)
        return nullptr;
    TObject *o = TObject::FromAddress(address);
    if (!o)
        m.RuntimeError(FormatMessage(u"Argument %d is not a valid object reference", {index}));
    return o;
}

TClass GetInputArgAsClass(TatVirtualMachine &m, int index)
{
    auto *cls = static_cast<const TatClass *>(m.GetInputArgAsObject(index));
    if (!cls)
        return nullptr;
    TatScripterRegistry *r = RegistryOf(m);
    // A scripter without a registry counts as an invalid reference, the same as an address that is
    // not among the registry's classes.
    if (!r || !r->Classes().Contains(cls))
        m.RuntimeError(FormatMessage(u"Argument %d is not a valid class reference", {index}));
    return cls->ClassRef();
}

TObject *CurrentHostObject(const TatVirtualMachine &m)
{
    return TObject::FromAddress(m.CurrentObject());
}

TatClass *CurrentRegistryClass(const TatVirtualMachine &m)
{
    // A class-member call names its class directly; otherwise the class is found by the object's
    // class name, so a host object whose class name has no registry entry gives none.
    if (TatClass *c = m.CurrentClass())
        return c;
    TObject *o = CurrentHostObject(m);
    TatScripterRegistry *r = RegistryOf(m);
    if (!o || !r)
        return nullptr;
    return r->Classes().ClassByName(o->ClassName());
}

Variant ObjectToVariant(const TObject *object)
{
    // Objects travel as their TObject base address, the same form FromAddress looks up.
    return TatVirtualMachine::VariantFromObject(TObject::AddressOf(object));
}

Variant ClassToVariant(const TatClass *cls)
{
    return TatVirtualMachine::VariantFromObject(cls);
}

} // namespace tarn
