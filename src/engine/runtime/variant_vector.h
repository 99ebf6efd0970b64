#pragma once
// The array body and the one-dimensional element access, inline for the machine's element
// handlers: a call per element was a fifth of an array loop. Only variant.cpp and the
// machine include this; everyone else goes through Variant's own interface.
#include "engine/runtime/variant.h"

namespace tarn {

// Elements are stored with the first index varying fastest, so that growing the last
// dimension (the only one VarArrayRedim changes) only extends the storage.
struct Variant::ArrBody final : VariantBody {
    ArrBody() = default;
    ArrBody(const ArrBody &o) : VariantBody(), elemType(o.elemType), bounds(o.bounds), items(o.items), bytes(o.bytes) {}

    bool isBytes() const noexcept { return elemType == varByte; }
    std::size_t count() const noexcept { return isBytes() ? bytes.size() : items.size(); }

    TVarType elemType = varVariant;
    std::vector<VarArrayBound> bounds;
    std::vector<Variant> items; // every element type but varByte
    TBytes bytes;               // varByte: the hot receive path hands these around
};

// Friend of Variant that reaches its payload.
struct VariantAccess {
    static Variant::StrBody *str(const Variant &v) noexcept { return v.str(); }

    // The body of a one-dimensional array holding index i, else none.
    [[gnu::always_inline]] static Variant::ArrBody *vectorAt(const Variant &array, std::int32_t i,
                                                             std::size_t &at) noexcept
    {
        if ((array.type_ & (varArray | varByRef)) != varArray)
            return nullptr;
        auto *a = static_cast<Variant::ArrBody *>(array.v_.body);
        if (a->bounds.size() != 1)
            return nullptr;
        const VarArrayBound b = a->bounds[0];
        if (i < b.low || i > b.high)
            return nullptr;
        at = std::size_t(std::int64_t(i) - b.low);
        return a;
    }
    // Variant::tryVectorGet on an array already dereferenced.
    [[gnu::always_inline]] static bool vectorGet(const Variant &array, std::int32_t i, Variant &out)
    {
        std::size_t at;
        const Variant::ArrBody *a = vectorAt(array, i, at);
        if (!a)
            return false;
        if (a->isBytes())
            out.setOrdinal(varByte, a->bytes[at]);
        else
            out = a->items[at];
        return true;
    }
    // The store into element `at` when it needs no conversion and no copy of the body (an
    // unshared array taking a value without a body of its own); false, having done nothing,
    // otherwise.
    [[gnu::always_inline]] static bool plainStore(Variant::ArrBody *a, std::size_t at, const Variant &val) noexcept
    {
        if (a->shared() || val.heap_)
            return false;
        if (a->elemType == varVariant) {
            Variant &e = a->items[at];
            if (e.heap_)
                e.v_.body->release();
            e.type_ = val.type_;
            e.heap_ = false;
            e.v_ = val.v_;
            return true;
        }
        if (a->isBytes() && std::uint64_t(val.v_.i64) <= 255 && storedAsInt64(val.type_) && val.type_ != varBoolean) {
            a->bytes[at] = std::uint8_t(val.v_.i64);
            return true;
        }
        return false;
    }
    // Variant::tryVectorPut on an array already dereferenced.
    [[gnu::always_inline]] static bool vectorPut(Variant &array, std::int32_t i, const Variant &value)
    {
        std::size_t at;
        Variant::ArrBody *a = vectorAt(array, i, at);
        if (!a)
            return false;
        if (!plainStore(a, at, value.deref()))
            Variant::putAt(array, a, at, value);
        return true;
    }
    // The plain store alone (value already dereferenced): false, having done nothing, where
    // vectorPut would convert, copy the body or fail.
    [[gnu::always_inline]] static bool vectorPutPlain(Variant &array, std::int32_t i, const Variant &val) noexcept
    {
        std::size_t at;
        Variant::ArrBody *a = vectorAt(array, i, at);
        return a && plainStore(a, at, val);
    }
    // Integer kinds keep their value sign- or zero-extended in the 64-bit payload.
    static constexpr bool storedAsInt64(TVarType t) noexcept
    {
        switch (t) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64: case varError: case varBoolean:
            return true;
        default:
            return false;
        }
    }
};

} // namespace tarn
