#pragma once
// The most memory one text or array built by a script may take. Past it the script gets a
// runtime error, as for any other mistake, instead of the process swapping or being killed
// when a loop keeps doubling a text or VarArrayCreate is handed a huge bound.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

#include <cstddef>
#include <cstdint>

namespace tarn {

inline constexpr std::size_t kDefaultMaxValueBytes = std::size_t(1) << 30;

// Raised when a text would pass the limit.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

std::size_t MaxValueBytes();
// For the whole process; hosts with less room (the fuzz targets) lower it.
void SetMaxValueBytes(std::size_t bytes);

// Throws EOutOfMemory when a text of `chars` characters would pass the limit.
void CheckTextLength(std::uint64_t chars);
// Throws EVariantArrayCreateError when `count` elements of `elementBytes` bytes would.
void CheckArraySize(std::uint64_t count, std::size_t elementBytes);

} // namespace tarn
