#pragma once
// The scripter of the two whole-engine fuzz targets: the program scripter in the surroundings
// tarnscript gives it (system library, program libraries, program strings), with nothing
// printed, no input, and every machine it makes - including those of interpreted text -
// under one step budget per input, so endless loops end. The file routines that could touch the disk (AssignFile,
// Chdir) are replaced by an error: fuzzed scripts must not write files.
#include "codec/ustring.h"

#include <cstddef>
#include <cstdint>

namespace tarn::fuzz {

// Compiles `source`, saves the compiled code and loads it again (the compiler's output must
// pass the verification of loaded code), then runs its main block. Compile and runtime
// errors are expected; anything else (a crash, a sanitizer report, a refused load, an
// exception of another kind) is a finding.
void RunSource(const UString &source);
// Loads compiled code (which verifies it) and runs its main block; a refused file is fine.
void RunCompiledCode(const std::uint8_t *data, std::size_t size);

} // namespace tarn::fuzz
