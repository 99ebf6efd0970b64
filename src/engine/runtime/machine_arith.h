#pragma once
// Integer fast paths for the operators scripts run most (loop counters, sums, indexes).
// Only Integer and Int64 operands whose result cannot overflow take them; everything else,
// including every failure, goes to the variant library, whose results these equal exactly
// (machine_arith_test compares both over a table of boundary values).
#include "engine/runtime/variant.h"

#include <cstdint>
#include <limits>

namespace tarn {

inline bool isMachineInt(const Variant &v) noexcept
{
    const TVarType t = v.type();
    return t == varInt64 || t == varInteger;
}

inline std::int64_t machineIntOf(const Variant &v) noexcept
{
    return v.type() == varInt64 ? v.rawInt64() : std::int64_t(v.rawInteger());
}

template <VarOp Op>
inline Variant machineBinary(const Variant &a, const Variant &b)
{
    if (isMachineInt(a) && isMachineInt(b)) {
        const std::int64_t x = machineIntOf(a), y = machineIntOf(b);
        const bool both32 = a.type() == varInteger && b.type() == varInteger;
        auto sized = [both32](std::int64_t r) {
            if (both32 && r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
                return Variant(std::int32_t(r));
            return Variant(r);
        };
        auto low32 = [](std::int64_t r) { return Variant(std::int32_t(std::uint32_t(std::uint64_t(r)))); };
        std::int64_t r;
        if constexpr (Op == VarOp::Add) {
            if (!__builtin_add_overflow(x, y, &r))
                return sized(r);
        } else if constexpr (Op == VarOp::Sub) {
            if (!__builtin_sub_overflow(x, y, &r))
                return sized(r);
        } else if constexpr (Op == VarOp::Mul) {
            if (!__builtin_mul_overflow(x, y, &r))
                return sized(r);
        } else if constexpr (Op == VarOp::IntDiv) {
            if (y != 0 && y != -1)
                return low32(x / y);
        } else if constexpr (Op == VarOp::Mod) {
            if (y != 0 && y != -1)
                return low32(x % y);
        } else if constexpr (Op == VarOp::And) {
            return low32(x & y);
        } else if constexpr (Op == VarOp::Or) {
            return low32(x | y);
        } else if constexpr (Op == VarOp::Xor) {
            return low32(x ^ y);
        }
    }
    return variantBinaryOp(Op, a, b);
}

template <VarCmp Op>
inline bool machineCompare(const Variant &a, const Variant &b)
{
    if (isMachineInt(a) && isMachineInt(b)) {
        const std::int64_t x = machineIntOf(a), y = machineIntOf(b);
        switch (Op) {
        case VarCmp::Equal: return x == y;
        case VarCmp::NotEqual: return x != y;
        case VarCmp::Less: return x < y;
        case VarCmp::LessEqual: return x <= y;
        case VarCmp::Greater: return x > y;
        case VarCmp::GreaterEqual: return x >= y;
        }
    }
    return variantCompare(Op, a, b);
}

} // namespace tarn
