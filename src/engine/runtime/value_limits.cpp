/*
 * Keeps the process-wide size limit in a relaxed atomic that any thread may read or set, and turns
 * it into the text and array checks that throw script errors.
 */
#include "engine/runtime/value_limits.h"

#include <atomic>
#include <string>

namespace tarn {

namespace {

std::atomic<std::size_t> gMaxValueBytes{kDefaultMaxValueBytes};

} // namespace

std::size_t MaxValueBytes() { return gMaxValueBytes.load(std::memory_order_relaxed); }

void SetMaxValueBytes(std::size_t bytes) { gMaxValueBytes.store(bytes, std::memory_order_relaxed); }

void CheckTextLength(std::uint64_t chars) {
    // Texts hold 16-bit units, so the default limit of 2^30 bytes allows 536870912 characters.
    const std::uint64_t most = MaxValueBytes() / sizeof(char16_t);
    if (chars > most)
        throw EOutOfMemory(u"Out of memory: a text may hold at most " + fromUtf8(std::to_string(most)) +
                           u" characters");
}

void CheckArraySize(std::uint64_t count, std::size_t elementBytes) {
    if (count > MaxValueBytes() / elementBytes)
        throw EVariantArrayCreateError(u"Error creating variant or safe array");
}

} // namespace tarn
