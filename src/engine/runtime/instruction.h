#pragma once
// The instruction record of compiled scripts and everything that describes an opcode.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

#include <cstdint>

namespace tarn {

class TatVirtualMachine;
struct TSimplifiedCode;

enum TInstruction : std::uint8_t {
#define OPCODE(num, name, operands) name = num,
#include "engine/runtime/opcodes.def"
#undef OPCODE
};

inline constexpr int kInstructionCount = 81;

// Opcode name as printed in runtime errors and listings ("inOperDiv"); empty when invalid.
const char16_t *InstructionName(int opcode);
// Numbers read from compiled code must pass this before they become a TInstruction.
constexpr bool IsValidInstruction(int opcode) { return opcode >= 0 && opcode < kInstructionCount; }

// A machine handler bound to an instruction by address solving. The machine object travels
// with the code so that several machines of one script each run their own bound list.
using TComputeCode = void (*)(TatVirtualMachine &machine, TSimplifiedCode &instruction);
struct TGenericProc {
    TComputeCode Code = nullptr;
    TatVirtualMachine *Object = nullptr;
};

// A host handler: called with the machine, reads its arguments from it (host-call protocol).
struct TMachineProc {
    void (*Code)(void *object, TatVirtualMachine &machine) = nullptr;
    void *Object = nullptr;

    explicit operator bool() const noexcept { return Code != nullptr; }
    void operator()(TatVirtualMachine &machine) const { Code(Object, machine); }
    bool operator==(const TMachineProc &o) const noexcept { return Code == o.Code && Object == o.Object; }
};

// Binds a member function `void C::M(TatVirtualMachine&)` of an object as a TMachineProc.
template <class C, void (C::*M)(TatVirtualMachine &)>
TMachineProc MakeMachineProc(C *object)
{
    return {[](void *o, TatVirtualMachine &m) { (static_cast<C *>(o)->*M)(m); }, object};
}

// Constant table of inPushConst and the store-constant forms, selected by vByte.
enum TatConstant : std::uint8_t { ctTrue = 0, ctFalse = 1, ctNull = 2, ctUnassigned = 3, ctNil = 4 };

// Source positions after debug-information expansion: line in bits 0-19, column above.
// Out-of-range values are clamped so that a long line never spills into the line number.
constexpr std::uint32_t kMaxPackedLine = 0xFFFFF;
constexpr std::uint32_t kMaxPackedCol = 0xFFF;
constexpr std::uint32_t PackSourcePos(int line, int col)
{
    std::uint32_t l = line < 0 ? 0u : (std::uint32_t(line) > kMaxPackedLine ? kMaxPackedLine : std::uint32_t(line));
    std::uint32_t c = col < 0 ? 0u : (std::uint32_t(col) > kMaxPackedCol ? kMaxPackedCol : std::uint32_t(col));
    return (c << 20) + l;
}
constexpr int SourceLine(std::uint32_t packed) { return int(packed & kMaxPackedLine); }
constexpr int SourceCol(std::uint32_t packed) { return int(packed >> 20); }

// One instruction. Records live in chunked storage owned by the script, so their addresses
// stay fixed while the list grows and the debugger can overwrite one in place. The fields
// the dispatch loop touches come first so that they share the first cache line.
struct TSimplifiedCode {
    TGenericProc Compute;              // handler bound by address solving
    TSimplifiedCode *Next = nullptr;   // following instruction, none at the end
    void *vPointer = nullptr;          // after solving: target instruction, registry class or object
    void *vPointer2 = nullptr;         // after solving: end of a try block; a constant host call's value
    std::int32_t vInteger = 0;         // slot, instruction index, count, class or instance index
    std::int32_t vInteger1 = 0;        // index values of a host call; local of inVarTestDouble
    TInstruction OpCode = inPrepare;
    std::uint8_t vByte = 0;            // argument count, index count, constant, expected test result
    std::int16_t vSmallInt = 0;        // 1 method call, 0 property access
    std::uint32_t vDebugInfo = 0;      // source position (character position, then packed line/column)
    // The 8-byte overlay; its stored form is the two 32-bit halves, low half first.
    union {
        double vDouble;
        std::int64_t vInt64 = 0;
        struct {
            std::int32_t vInteger2;
            std::int32_t vInteger3;
        };
    };
    UString vString;                   // routine, variable, member or class name, literal
    UString vString2;                  // registry class name of a host call
    // The bound host handler. A code-and-object pair needs 16 bytes on a 64-bit machine, so it
    // has its own field instead of sharing the overlay; the member reference stays readable.
    TMachineProc vProc;
    std::uint32_t Dummy = 0;
    // Literal of inPushString and the string store/test forms as a ready value, made by
    // address solving so that running the instruction shares one text instead of copying it.
    Variant vCachedValue;

    // vSave1/vSave2 are the overlay's halves seen as saved values (vSave2: member reference).
    std::int32_t &vSave1() { return vInteger2; }
    std::int32_t &vSave2() { return vInteger3; }
    std::int32_t vSave1() const { return vInteger2; }
    std::int32_t vSave2() const { return vInteger3; }

    TSimplifiedCode *Target() const { return static_cast<TSimplifiedCode *>(vPointer); }
    TSimplifiedCode *Target2() const { return static_cast<TSimplifiedCode *>(vPointer2); }
};

// Member-reference kinds in the low two bits of vSave2 (late binding when alone).
// The class is stored as index + 1 so that member 0 of class 0 never reads as a bare kind;
// a stream resolves members by name on loading, so the stored number need not match others'.
enum TatMemberKind : int { mkGetter = 1, mkSetter = 2, mkMethod = 3 };
constexpr std::int32_t EncodeMemberReference(int memberIndex, int classIndex, int kind)
{
    return std::int32_t(std::uint32_t(memberIndex) * 4u + ((std::uint32_t(classIndex) + 1u) << 17) +
                        std::uint32_t(kind));
}
constexpr bool MemberRefIsLateBound(std::int32_t ref) { return (std::uint32_t(ref) >> 17) == 0; }
constexpr int MemberRefKind(std::int32_t ref) { return int(std::uint32_t(ref) & 3u); }
constexpr int MemberRefIndex(std::int32_t ref) { return int((std::uint32_t(ref) >> 2) & 0x7FFFu); }
constexpr int MemberRefClass(std::int32_t ref) { return int(std::uint32_t(ref) >> 17) - 1; }

} // namespace tarn
