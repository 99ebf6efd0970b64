#pragma once
// What a compilation reads besides the source text: the class registries (classes, members,
// default instances, libraries), through a process-wide count of their changes, and the
// scripter's options. A script assigned the very text it was compiled from keeps its code
// while the stamp taken after that compilation still equals a fresh one.
#include "codec/ustring.h"

#include <cstdint>

namespace tarn {

struct TatCompileStamp {
    std::uint64_t RegistryChanges = 0; // RegistryChangeCount() after the compilation
    std::uint64_t Options = 0;         // the scripter's compile-time switches, one bit each
    const void *Classes[2] = {};       // classes the compiler instantiates for script classes and forms
    UString Text;                      // textual options (library search path, extensions)

    bool operator==(const TatCompileStamp &) const = default;
};

// Grows whenever any registry of the process gains, loses or renames a class, a member or a
// default instance. Process-wide on purpose: a change elsewhere costs one recompilation,
// a missed change would run stale code.
std::uint64_t RegistryChangeCount();
void NoteRegistryChange();

} // namespace tarn
