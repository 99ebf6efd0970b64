#pragma once
// Variant and array routines of the system library, and the object test Assigned.
#include "engine/runtime/variant.h"

namespace tarn::syslib {

Variant VarIsNull(const Variant &v);
Variant High(const Variant &a);                                // first dimension
Variant Low(const Variant &a);
Variant VarArrayHighBound(const Variant &a, const Variant &dim); // 1-based dimension
Variant VarArrayLowBound(const Variant &a, const Variant &dim);
// Bounds: one-dimensional array "low, high, low, high, ..." ("Invalid array dimension").
Variant VarArrayCreate(const Variant &bounds, const Variant &varType);
// Bit (v and 31) for each element of an array; any other value is the mask itself.
Variant SetOf(const Variant &values);
// The argument taken as an object reference is not nil.
Variant Assigned(const Variant &p);

// The address an object or class reference carries (0 = none), as the machine reads it.
void *ObjectAddress(const Variant &v);

} // namespace tarn::syslib
