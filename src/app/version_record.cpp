// The program's version record; linked into the executable only, so a file without it
// (a test binary, a library) reads as "no version record".
#include "app/file_version.h"

namespace tarn {

[[gnu::used, gnu::section(".tarn_version")]] const TVersionRecord kProgramVersion = {
    kVersionSignature,
    (TARN_VERSION_MAJOR << 16) | TARN_VERSION_MINOR,
    (TARN_VERSION_PATCH << 16) | TARN_VERSION_TWEAK,
};

} // namespace tarn
