#pragma once
// Shared pieces of the system library tests: pinned regional settings, value comparison that
// includes the variant type, and the exact-message check for failures.
#include "codec/exception.h"
#include "engine/runtime/variant.h"
#include "scripting/libs/format_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarn::test {

// Tests never depend on the machine's locale: each pins the settings it means.
class PinnedSettings {
public:
    explicit PinnedSettings(FormatSettings fs) : saved_(CurrentFormatSettings()) { SetCurrentFormatSettings(std::move(fs)); }
    ~PinnedSettings() { SetCurrentFormatSettings(saved_); }

private:
    FormatSettings saved_;
};

inline std::string show(const Variant &v) {
    std::string out = toUtf8(v.typeName());
    try {
        out += " " + toUtf8(v.toUString());
    } catch (const std::exception &) {
    }
    return out;
}

// Same type and same value.
inline void expectSame(const Variant &actual, const Variant &expected) {
    EXPECT_EQ(actual.type(), expected.type()) << show(actual) << " vs " << show(expected);
    if (actual.type() == expected.type()) {
        EXPECT_TRUE(variantEquals(actual, expected)) << show(actual) << " vs " << show(expected);
    }
}

// The call fails with exactly this message.
inline void expectError(const std::function<void()> &call, const UString &message) {
    try {
        call();
        ADD_FAILURE() << "no failure, expected: " << toUtf8(message);
    } catch (const Exception &e) {
        EXPECT_EQ(toUtf8(e.message()), toUtf8(message));
    }
}

inline Variant vec(std::vector<Variant> items) { return Variant::createVector(std::move(items)); }
inline Variant str(const char16_t *s) { return Variant(s); }
inline Variant i32(std::int32_t v) { return Variant(v); }
inline Variant i64(std::int64_t v) { return Variant(v); }

inline const UString kNullToText = u"Could not convert variant of type (Null) into type (UnicodeString)";

// One call per case, compared by type and value; a failure names the case.
struct ValueCase {
    const char *name;
    std::function<Variant()> call;
    Variant expected;
};

inline void runValueCases(const std::vector<ValueCase> &cases) {
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            expectSame(c.call(), c.expected);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "failed: " << e.what();
        }
    }
}

} // namespace tarn::test
