// The machine side of host calls: the operations a host handler uses to read its
// arguments and index values, return its result and write back var arguments, and the
// late-bound handlers that find a member by name when the call runs.
//
// The call instructions (inCallProc, inCallClassProc in virtual_machine.cpp) leave the
// operands on the stack and point the registers at them: FCurrentInputArgBase at argument
// 0, FCurrentArrayIndexBase at index value 0, FOutputBase at the slot for the result.
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

namespace {

// Arguments reach the host as values: a reference chain (only corrupted code builds one)
// is followed to its end, so no reference into the machine stack escapes.
const Variant &finalValue(const Variant &v)
{
    // finalTarget follows the reference chain to the value at its end. A null result is reported
    // as an invalid reference instead of being read.
    const Variant *p = v.finalTarget();
    if (!p)
        throw Exception(u"Invalid variable reference");
    return *p;
}

const TSimplifiedCode *hostCall(const TSimplifiedCode *c)
{
    // Only the two host-call opcodes pass. For any other current instruction the name queries
    // below return empty text.
    return (c && (c->OpCode == inCallProc || c->OpCode == inCallClassProc)) ? c : nullptr;
}

} // namespace

Variant &TatVirtualMachine::InputArgSlot(int index)
{
    // The index is relative to the call's first argument. Index 0 is the slot FCurrentInputArgBase
    // points at.
    return StackSlot(FCurrentInputArgBase + index);
}

int TatVirtualMachine::InputArgCount() const
{
    // The running call's vByte holds the number of arguments the script passed. The count is 0
    // when no instruction is current.
    return FCurrentInstruction ? int(FCurrentInstruction->vByte) : 0;
}

Variant TatVirtualMachine::GetInputArg(int index)
{
    return finalValue(InputArgSlot(index));
}

UString TatVirtualMachine::GetInputArgAsString(int index)
{
    return finalValue(InputArgSlot(index)).toUString();
}

UString TatVirtualMachine::GetInputArgAsWideString(int index)
{
    return finalValue(InputArgSlot(index)).toUString();
}

std::int32_t TatVirtualMachine::GetInputArgAsInteger(int index)
{
    return finalValue(InputArgSlot(index)).toHostInteger();
}

std::int64_t TatVirtualMachine::GetInputArgAsInt64(int index)
{
    return finalValue(InputArgSlot(index)).toHostInt64();
}

bool TatVirtualMachine::GetInputArgAsBoolean(int index)
{
    // Goes through the integer conversion, so any nonzero integer reads as true.
    return GetInputArgAsInteger(index) != 0;
}

double TatVirtualMachine::GetInputArgAsFloat(int index)
{
    return finalValue(InputArgSlot(index)).toHostFloat();
}

double TatVirtualMachine::GetInputArgAsDateTime(int index)
{
    return finalValue(InputArgSlot(index)).toDateTime();
}

std::uint8_t TatVirtualMachine::GetInputArgAsChar(int index)
{
    // Only the low 8 bits are kept: a character code of 0x141 gives 0x41.
    return std::uint8_t(finalValue(InputArgSlot(index)).toHostChar() & 0xFF);
}

char16_t TatVirtualMachine::GetInputArgAsWideChar(int index)
{
    // Only the low 16 bits are kept.
    return char16_t(finalValue(InputArgSlot(index)).toHostChar() & 0xFFFF);
}

void *TatVirtualMachine::GetInputArgAsObject(int index)
{
    return ObjectFromVariant(finalValue(InputArgSlot(index)));
}

Variant TatVirtualMachine::GetArrayIndex(int dim)
{
    // dim 0 is the first index value of an indexed property access.
    return finalValue(StackSlot(FCurrentArrayIndexBase + dim));
}

std::int32_t TatVirtualMachine::GetArrayIndexAsInteger(int dim)
{
    return GetArrayIndex(dim).toInteger();
}

UString TatVirtualMachine::GetArrayIndexAsString(int dim)
{
    return GetArrayIndex(dim).toUString();
}

void TatVirtualMachine::ReturnOutputArg(const Variant &value)
{
    // The result slot gets the value at the end of any reference chain, never a reference.
    StackSlot(FOutputBase) = finalValue(value);
}

void TatVirtualMachine::SetInputArg(int index, const Variant &value)
{
    // refTarget is non-null only when the script passed a variable for this argument. Writing
    // through it changes the caller's variable.
    Variant *target = InputArgSlot(index).refTarget();
    if (!target)
        RuntimeError(FormatMessage(u"Method expects argument %d as variable reference", {index}));
    *target = finalValue(value);
}

void TatVirtualMachine::SetInputArgIfByRef(int index, const Variant &value)
{
    // Unlike SetInputArg, an argument passed by value is skipped quietly. This suits parameters
    // that may be given either way.
    if (Variant *target = InputArgSlot(index).refTarget())
        *target = finalValue(value);
}

UString TatVirtualMachine::CurrentMethodName() const
{
    const TSimplifiedCode *c = hostCall(FCurrentInstruction);
    // vSmallInt 1 marks a method call. Every other value counts as property access in
    // CurrentPropertyName.
    return (FRunning && c && c->vSmallInt == 1) ? c->vString : UString();
}

UString TatVirtualMachine::CurrentPropertyName() const
{
    const TSimplifiedCode *c = hostCall(FCurrentInstruction);
    return (FRunning && c && c->vSmallInt != 1) ? c->vString : UString();
}

std::int32_t TatVirtualMachine::EnumerationFromVariant(const Variant &v, std::span<const UString> valueNames)
{
    const Variant &value = finalValue(v);
    // A string is matched against the names by SameText and gives the matching position. The
    // result is -1 when no name matches.
    if (value.isString()) {
        for (size_t i = 0; i < valueNames.size(); ++i)
            if (SameText(valueNames[i], value.rawString()))
                return std::int32_t(i);
        return -1;
    }
    // Any non-string value is taken as the ordinal itself.
    return value.toHostInteger();
}

std::int32_t TatVirtualMachine::SetFromVariant(const Variant &v, std::span<const UString> elementNames)
{
    const Variant &value = finalValue(v);
    // A value that is not a one-dimensional array is read as one enumeration value. The result is
    // then its ordinal, not a bit set.
    if (!value.isArray() || value.arrayDimCount() != 1)
        return EnumerationFromVariant(value, elementNames);
    std::uint32_t bits = 0;
    // Both bounds come from the array itself and are inclusive.
    for (std::int32_t i = value.arrayLowBound(1), high = value.arrayHighBound(1); i <= high; ++i) {
        const Variant element = value.arrayGet({i});
        const std::int32_t e =
            elementNames.empty() ? finalValue(element).toHostInteger() : EnumerationFromVariant(element, elementNames);
        // Each element sets bit e mod 32, so elements 0 and 3 give 9.
        bits |= 1u << (std::uint32_t(e) & 31u);
    }
    return std::int32_t(bits);
}

// ---------------------------------------------------------------------------------------
// Late binding

void TatVirtualMachine::LateBoundError(const char16_t *format, const UString &name)
{
    const std::uint32_t pos = FCurrentInstruction ? FCurrentInstruction->vDebugInfo : 0;
    // The message ends with the source position of the current instruction, or position 0 when
    // there is none.
    RuntimeError(FormatMessage(format, {name}) + FScript.SourcePositionText(pos));
}

TatClass *TatVirtualMachine::LateBoundClass(const char16_t *objectRequiredMessage)
{
    const UString &name = FCurrentInstruction->vString;
    if (!FCurrentObject) {
        // Automation objects do not exist on this platform; an interface that offers the
        // engine's object interface stands for its object.
        const Variant &holder = FCurrentOleObject.deref();
        // An interface value whose scripter can hand back an engine object is treated as that
        // object.
        if (holder.isInterface() && FScripter)
            if (void *object = FScripter->InterfacedObject(holder)) {
                FCurrentObject = object;
                // The class is cleared so that no class from an earlier object is paired with the
                // new one.
                FCurrentClass = nullptr;
            }
        if (!FCurrentObject)
            LateBoundError(objectRequiredMessage, name);
    }
    // The class comes from the scripter. Without a scripter it is null, so every lookup below
    // gives -1 and an unknown-name error.
    return FScripter ? FScripter->ClassOfObject(FCurrentObject) : nullptr;
}

void TatVirtualMachine::LateBoundRead()
{
    const TSimplifiedCode &c = *FCurrentInstruction;
    TatClass *cls = LateBoundClass(u"Object or Record required to access property: '%s'");
    // Properties are searched before methods, so a name that is both is read as a property.
    const int prop = cls ? FindPropertyIndexNear(*FScripter, cls, 0, c.vString) : -1;
    if (prop < 0) {
        const int method = cls ? FindMethodIndexNear(*FScripter, cls, 0, c.vString) : -1;
        if (method < 0)
            LateBoundError(u"Unknown property or method: '%s'", c.vString);
        // A name found only as a method is run even when it was read without call syntax.
        TMachineProc proc = FScripter->MethodProc(cls, method);
        if (!proc)
            LateBoundError(u"Method '%s' was not defined", c.vString);
        proc(*this);
        return;
    }
    // The name is a property, but the instruction is marked as a method call.
    if (c.vSmallInt == 1)
        LateBoundError(u"Property '%s' cannot be called as a method", c.vString);
    TMachineProc getter = FScripter->PropertyGetter(cls, prop);
    if (!getter)
        LateBoundError(u"Property '%s' cannot be readed", c.vString);
    getter(*this);
}

void TatVirtualMachine::LateBoundWrite()
{
    const TSimplifiedCode &c = *FCurrentInstruction;
    TatClass *cls = LateBoundClass(u"Object or Record required to access property: '%s'");
    const int prop = cls ? FindPropertyIndexNear(*FScripter, cls, 0, c.vString) : -1;
    if (prop >= 0) {
        TMachineProc setter = FScripter->PropertySetter(cls, prop);
        if (!setter)
            LateBoundError(u"Property '%s' cannot be written", c.vString);
        setter(*this);
        return;
    }
    // The lookup only picks the message: a method name gets a more specific error than an unknown
    // name.
    if (cls && FindMethodIndexNear(*FScripter, cls, 0, c.vString) >= 0)
        LateBoundError(u"Assign to method '%s' is not allowed", c.vString);
    LateBoundError(u"Unknown property: '%s'", c.vString);
}

void TatVirtualMachine::LateBoundCall()
{
    const TSimplifiedCode &c = *FCurrentInstruction;
    TatClass *cls = LateBoundClass(u"Object or Record required to access method: '%s'");
    const int method = cls ? FindMethodIndexNear(*FScripter, cls, 0, c.vString) : -1;
    if (method < 0)
        LateBoundError(u"Unknown method: '%s'", c.vString);
    TMachineProc proc = FScripter->MethodProc(cls, method);
    if (!proc)
        LateBoundError(u"Method '%s' was not defined", c.vString);
    int argCount = 0, defArgCount = 0;
    // Argument counts are checked only when the scripter provides them. With argCount 3 and
    // defArgCount 1, one argument reports "Expected 2 to 3 parameters" and four report too many.
    if (FScripter->MethodArgInfo(cls, method, argCount, defArgCount)) {
        const int n = c.vByte;
        const UString pos = FScript.SourcePositionText(c.vDebugInfo);
        if (n < argCount - defArgCount) {
            if (defArgCount > 0)
                RuntimeError(FormatMessage(u"Not enough actual parameters for method '%s'. Expected %d to %d parameters",
                                           {c.vString, argCount - defArgCount, argCount}) +
                             pos);
            RuntimeError(FormatMessage(u"Not enough actual parameters for method '%s'. Expected %d parameters",
                                       {c.vString, argCount}) +
                         pos);
        }
        if (n > argCount)
            RuntimeError(FormatMessage(u"Too many parameters for method '%s'. Expected %d parameters",
                                       {c.vString, argCount}) +
                         pos);
    }
    // The handler reads its arguments through the input-argument functions above.
    proc(*this);
}

} // namespace tarn
