/*
 * Variant and array routines. Each unwraps references with deref before inspecting the value, and
 * reads dimension, type and element numbers through the host Integer conversion.
 */
#include "scripting/libs/sys_variants.h"

#include <cstdint>

namespace tarn::syslib {

Variant VarIsNull(const Variant &v) { return Variant(v.deref().isNull()); }

Variant High(const Variant &a) { return Variant(a.deref().arrayHighBound(1)); }
Variant Low(const Variant &a) { return Variant(a.deref().arrayLowBound(1)); }

Variant VarArrayHighBound(const Variant &a, const Variant &dim) {
    return Variant(a.deref().arrayHighBound(dim.toHostInteger()));
}

Variant VarArrayLowBound(const Variant &a, const Variant &dim) {
    return Variant(a.deref().arrayLowBound(dim.toHostInteger()));
}

Variant VarArrayCreate(const Variant &bounds, const Variant &varType) {
    // The range test comes before the narrowing to TVarType.
    const std::int32_t type = varType.toHostInteger();
    // Codes beyond 16 bits would alias valid ones once narrowed.
    if (type < 0 || type > 0xFFFF) throw EVariantBadVarTypeError();
    return varArrayCreateFromBounds(bounds, TVarType(type));
}

// Each element sets bit (value and 31): elements 0 and 3 give 1 | 8 = 9, and 33 sets the same bit
// as 1. Duplicates are harmless.
Variant SetOf(const Variant &values) {
    const Variant &v = values.deref();
    if (!v.isArray()) return Variant(v.toHostInteger());
    if (v.arrayDimCount() != 1) throw EVariantInvalidArgError();
    std::uint32_t mask = 0;
    for (std::int64_t i = v.arrayLowBound(1); i <= v.arrayHighBound(1); ++i)
        mask |= 1u << (std::uint32_t(v.arrayGet({std::int32_t(i)}).toHostInteger()) & 31);
    return Variant(std::int32_t(mask));
}

void *ObjectAddress(const Variant &v) {
    // 64-bit addresses do not fit the classic 32-bit Integer: read the value as 64 bits.
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(v.deref().toHostInt64()));
}

// Nil means an address of 0, read as 64 bits through ObjectAddress.
Variant Assigned(const Variant &p) { return Variant(ObjectAddress(p) != nullptr); }

} // namespace tarn::syslib
