#pragma once
// Raised when bytes cannot be turned back into text: a non-empty stream that yields
// no character at all (invalid UTF-8, a lone byte taken as UTF-16).
#include "codec/exception.h"

namespace tarn {

class EEncodingError : public Exception {
public:
    static constexpr const char16_t *kNoMapping =
        u"No mapping for the Unicode character exists in the target multi-byte code page";

    EEncodingError() : Exception(kNoMapping) {}
    explicit EEncodingError(UString message) : Exception(std::move(message)) {}
};

} // namespace tarn
