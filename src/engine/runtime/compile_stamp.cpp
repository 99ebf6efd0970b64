/*
 * Keeps the process-wide registry change counter. It starts at 1 and each noted change adds one
 * with relaxed atomics, so a stamp left at its default 0 never equals a fresh count.
 */
#include "engine/runtime/compile_stamp.h"

#include <atomic>

namespace tarn {

namespace {
std::atomic<std::uint64_t> registryChanges{1};
} // namespace

std::uint64_t RegistryChangeCount()
{
    return registryChanges.load(std::memory_order_relaxed);
}

void NoteRegistryChange()
{
    registryChanges.fetch_add(1, std::memory_order_relaxed);
}

} // namespace tarn
