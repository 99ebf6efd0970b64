#include "engine/runtime/instruction.h"

namespace tarn {

namespace {
const char16_t *const kNames[kInstructionCount] = {
#define OPCODE(num, name, operands) u"" #name,
#include "engine/runtime/opcodes.def"
#undef OPCODE
};

// The list must be dense and in number order: the table above is indexed by opcode.
constexpr bool denseAndOrdered()
{
    int expected = 0;
#define OPCODE(num, name, operands) if (num != expected++) return false;
#include "engine/runtime/opcodes.def"
#undef OPCODE
    return expected == kInstructionCount;
}
static_assert(denseAndOrdered(), "opcodes.def must list 0..80 in order");
} // namespace

const char16_t *InstructionName(int opcode)
{
    return IsValidInstruction(opcode) ? kNames[opcode] : u"";
}

} // namespace tarn
