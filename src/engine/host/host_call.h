#pragma once
// What host routines need beyond the machine's own host-call operations
// (TatVirtualMachine::GetInputArg, ReturnOutputArg, SetInputArg, ...): the object and class
// references scripts hold, checked against the live host objects and the registry, so that
// an integer a script made up is refused instead of being dereferenced.
#include "codec/ustring.h"
#include "engine/host/host_object.h"
#include "engine/runtime/variant.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

class TatClass;

// The host object whose address argument `index` holds: none for 0; an address that is not
// a live host object is the run-time error "Argument %d is not a valid object reference".
TObject *InputArgObject(TatVirtualMachine &m, int index);
// The host class of the registry class that argument `index` refers to (a class reference
// pushed by the script); anything else is "Argument %d is not a valid class reference".
TClass GetInputArgAsClass(TatVirtualMachine &m, int index);

// The object the member was called on, none for a class member or a dead address.
TObject *CurrentHostObject(const TatVirtualMachine &m);
// The registry class of the call: that of a class-member call, else the entry named like
// the class of the current object (none when it is not registered).
TatClass *CurrentRegistryClass(const TatVirtualMachine &m);

// Object and class references as scripts hold them.
Variant ObjectToVariant(const TObject *object);
Variant ClassToVariant(const TatClass *cls);

} // namespace tarn
