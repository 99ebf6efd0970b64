/*
 * Gives each record type its own host class below TGenericRecordWrapper, and lets a wrapper own a
 * heap copy of one record that the type sizes, aligns, builds and drops. The TatValue factories
 * tag a reflected host value with its kind. commonForm turns such a value into the Variant the
 * machine sees, and it wraps a record in a new wrapper object. SetInputArgValue and
 * ReturnOutputArgValue hand those Variants to the machine for var arguments and for results.
 */
#include "engine/host/record_wrapper.h"

#include "engine/host/host_call.h"
#include "engine/runtime/virtual_machine.h"

#include <new>

namespace tarn {

// FClassName is declared before FWrapperClass, so it is initialised first and the c_str() pointer
// that the wrapper class receives points at this type's own copy of the name. Deleting the copy
// operations keeps that pointer tied to one living object.
TatRecordType::TatRecordType(const UString &name)
    : FClassName(name), FWrapperClass(FClassName.c_str(), TGenericRecordWrapper::StaticClass())
{
    Kind = tkRecord;
    Name = name;
}

// ---- wrappers ------------------------------------------------------------------------------

TClass TGenericRecordWrapper::StaticClass() noexcept
{
    static const TatHostClass cls(u"TGenericRecordWrapper", TatRecordWrapper::StaticClass());
    return &cls;
}

TGenericRecordWrapper::TGenericRecordWrapper(const TatRecordType &type, const void *value)
    : FRecordType(&type),
      FRecordValue(::operator new(type.Size() ? type.Size() : 1, std::align_val_t(type.Alignment())))
{
    // If Construct throws, the raw block is released with the same alignment and the exception is
    // passed on, so a failed wrapper leaves no allocation behind.
    try {
        type.Construct(FRecordValue, value);
    } catch (...) {
        ::operator delete(FRecordValue, std::align_val_t(type.Alignment()));
        throw;
    }
}

TGenericRecordWrapper::~TGenericRecordWrapper()
{
    // The record is destroyed before its storage is released, and the alignment must match the one
    // used at allocation.
    FRecordType->Destruct(FRecordValue);
    ::operator delete(FRecordValue, std::align_val_t(FRecordType->Alignment()));
}

TGenericRecordWrapper *TGenericRecordWrapper::FromAddress(const void *address) noexcept
{
    TObject *o = TObject::FromAddress(address);
    // Every class below TGenericRecordWrapper is a record's wrapper class.
    return o && o->InheritsFrom(StaticClass()) ? static_cast<TGenericRecordWrapper *>(o) : nullptr;
}

// ---- typed values --------------------------------------------------------------------------

TatValue TatValue::Boolean(bool v) { return {.Kind = vkBoolean, .Ordinal = v ? 1 : 0}; }
TatValue TatValue::Integer(std::int32_t v) { return {.Kind = vkInteger, .Ordinal = v}; }
TatValue TatValue::OrdinalValue(std::int64_t v) { return {.Kind = vkOrdinal, .Ordinal = v}; }
TatValue TatValue::Set(std::uint32_t bits) { return {.Kind = vkSet, .SetBits = bits}; }
TatValue TatValue::ObjectRef(TObject *o) { return {.Kind = vkObject, .Object = o}; }
TatValue TatValue::RecordRef(const TatRecordType &type, const void *record)
{
    return {.Kind = vkRecord, .RecordType = &type, .Record = record};
}
TatValue TatValue::FromVariant(Variant v) { return {.Kind = vkOther, .Other = std::move(v)}; }

namespace {

Variant commonForm(const TatValue &value)
{
    switch (value.Kind) {
    case TatValue::vkEmpty:
        return Variant();
    case TatValue::vkBoolean:
        return Variant(value.Ordinal != 0);
    case TatValue::vkInteger:
    case TatValue::vkOrdinal:
        return Variant(std::int64_t(value.Ordinal));
    case TatValue::vkSet:
        return Variant(std::int32_t(value.SetBits));
    case TatValue::vkObject:
        return ObjectToVariant(value.Object);
    case TatValue::vkRecord:
        // Each conversion allocates a fresh wrapper that holds its own copy of value.Record, so
        // the borrowed pointer may go away afterwards.
        return ObjectToVariant(new TGenericRecordWrapper(*value.RecordType, value.Record));
    case TatValue::vkOther:
        return value.Other;
    }
    return Variant();
}

} // namespace

Variant OutputVariantOf(const TatValue &value)
{
    return commonForm(value);
}

// A Boolean stays a Boolean here too: as an Int64 1 a var Boolean argument would read back
// unequal to True in the script.
Variant InputArgVariantOf(const TatValue &value)
{
    // Only the 32-bit Integer kind differs from the output form: Integer(5) gives an Int32 5 here,
    // where OutputVariantOf gives an Int64 5.
    if (value.Kind == TatValue::vkInteger)
        return Variant(std::int32_t(value.Ordinal));
    return commonForm(value);
}

void ReturnOutputArgValue(TatVirtualMachine &machine, const TatValue &value)
{
    machine.ReturnOutputArg(OutputVariantOf(value));
}

void SetInputArgValue(TatVirtualMachine &machine, int index, const TatValue &value)
{
    // The target must be a reference before a record wrapper is made for it.
    if (value.Kind == TatValue::vkRecord && !machine.StackSlot(machine.CurrentInputArgBase() + index).isByRef())
        machine.SetInputArg(index, Variant());
    machine.SetInputArg(index, InputArgVariantOf(value));
}

} // namespace tarn
