// Fuzzes the whole engine from script text: parser, compiler and machine, with the program's
// libraries. Any input must end in a compile error, a runtime error or a result within the
// step budget; a crash, a sanitizer report, a hang or a foreign exception is a finding.
#include "codec/ansi.h"
#include "fuzz_scripter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Bytes as the ANSI code page: every input is some text, as from a script file.
    tarn::fuzz::RunSource(tarn::ansiDecode(data, size));
    return 0;
}
