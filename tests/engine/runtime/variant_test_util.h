#pragma once
// Compact text of a variant or of the failure an expression raises, so that rule tables
// can state expectations as "Int64:5", "Null" or "!Variant overflow".
#include "engine/runtime/variant.h"

#include <functional>
#include <string>

namespace tarn::test {

inline std::string describe(const Variant &v) {
    if (v.isEmpty()) return "Empty";
    if (v.isNull()) return "Null";
    if (v.isArray() || v.isInterface()) return toUtf8(v.typeName());
    return toUtf8(v.typeName()) + ":" + toUtf8(v.toUString());
}

// Runs f; gives its described result, or "!" and the message of the tarn::Exception it raised.
inline std::string outcome(const std::function<Variant()> &f) {
    try {
        return describe(f());
    } catch (const Exception &e) {
        return std::string("!") + e.what();
    }
}

inline Variant I64(long long v) { return Variant(std::int64_t(v)); }
inline Variant I32(int v) { return Variant(std::int32_t(v)); }
inline Variant D(double v) { return Variant(v); }
inline Variant S(const char16_t *v) { return Variant(v); }

} // namespace tarn::test
