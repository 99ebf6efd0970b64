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

// The integer core of the operators: x and y are Integer or Int64 values (both32: both were
// Integer). The result is value of kind type (varInteger or varInt64). False when the
// result needs the variant library (overflow, division by 0 or -1, operators without an
// integer fast path); value and type are then untouched.
template <VarOp Op>
[[gnu::always_inline]] inline bool machineIntBinary(std::int64_t x, std::int64_t y, bool both32, std::int64_t &value,
                                                    TVarType &type) noexcept
{
    std::int64_t v;
    if constexpr (Op == VarOp::Add || Op == VarOp::Sub || Op == VarOp::Mul) {
        bool overflow;
        if constexpr (Op == VarOp::Add)
            overflow = __builtin_add_overflow(x, y, &v);
        else if constexpr (Op == VarOp::Sub)
            overflow = __builtin_sub_overflow(x, y, &v);
        else
            overflow = __builtin_mul_overflow(x, y, &v);
        if (overflow)
            return false;
        type = both32 && v == std::int64_t(std::int32_t(v)) ? varInteger : varInt64;
        value = v;
        return true;
    } else {
        if constexpr (Op == VarOp::IntDiv || Op == VarOp::Mod) {
            if (y == 0 || y == -1)
                return false;
            // A 32-bit division is several times faster than a 64-bit one and gives the
            // same quotient and remainder whenever both operands fit.
            if (x == std::int64_t(std::int32_t(x)) && y == std::int64_t(std::int32_t(y)))
                v = Op == VarOp::IntDiv ? std::int32_t(x) / std::int32_t(y) : std::int32_t(x) % std::int32_t(y);
            else
                v = Op == VarOp::IntDiv ? x / y : x % y;
        } else if constexpr (Op == VarOp::And) {
            v = x & y;
        } else if constexpr (Op == VarOp::Or) {
            v = x | y;
        } else if constexpr (Op == VarOp::Xor) {
            v = x ^ y;
        } else {
            return false;
        }
        value = std::int32_t(std::uint32_t(std::uint64_t(v))); // low 32 bits, as an Integer
        type = varInteger;
        return true;
    }
}

template <VarCmp Op>
constexpr bool machineIntCompare(std::int64_t x, std::int64_t y) noexcept
{
    return intCompare(Op, x, y);
}

template <VarOp Op>
inline Variant machineBinary(const Variant &a, const Variant &b)
{
    if (isMachineInt(a) && isMachineInt(b)) {
        std::int64_t v;
        TVarType t;
        if (machineIntBinary<Op>(machineIntOf(a), machineIntOf(b), a.type() == varInteger && b.type() == varInteger, v, t))
            return t == varInteger ? Variant(std::int32_t(v)) : Variant(v);
    }
    return variantBinaryOp(Op, a, b);
}

template <VarCmp Op>
inline bool machineCompare(const Variant &a, const Variant &b)
{
    if (isMachineInt(a) && isMachineInt(b))
        return machineIntCompare<Op>(machineIntOf(a), machineIntOf(b));
    return variantCompare(Op, a, b);
}

} // namespace tarn
