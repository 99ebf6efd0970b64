// Fuzzes load, verification and run of compiled code in the program's scripter (its
// libraries and classes, so host calls and `with` objects are real). Any input must be
// refused at load or run to a result or a runtime error within the step budget.
#include "fuzz_scripter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tarn::fuzz::RunCompiledCode(data, size);
    return 0;
}
