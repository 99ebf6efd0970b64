#pragma once
// Records in scripts and the typed values that reflection hands to the machine.
//
// A script holds a record as an object reference to a wrapper that owns a copy of the record.
// The engine does not know record layouts: a record type (TatRecordType) tells it how large
// a value is and how to make, copy and drop one, and the reflection layer (the Qt layer)
// supplies those types. The class of a wrapper is named like its record type, so the registry
// finds the record's entry for a wrapper exactly as it finds a class entry for an object.
#include "codec/ustring.h"
#include "engine/host/class_members.h"
#include "engine/host/host_object.h"
#include "engine/runtime/variant.h"

#include <cstddef>
#include <cstdint>

namespace tarn {

class TatVirtualMachine;

// A record type. A TatTypeInfo of kind tkRecord is always one of these.
class TatRecordType : public TatTypeInfo {
public:
    explicit TatRecordType(const UString &name);
    TatRecordType(const TatRecordType &) = delete;
    TatRecordType &operator=(const TatRecordType &) = delete;
    virtual ~TatRecordType() = default;

    virtual std::size_t Size() const = 0;
    virtual std::size_t Alignment() const = 0;
    // A value at `where`: a copy of `source`, or the zero-initialised record when none.
    virtual void Construct(void *where, const void *source) const = 0;
    virtual void Destruct(void *where) const = 0;

    // The class of wrappers holding this type: the record's name, below TGenericRecordWrapper.
    TClass WrapperClass() const { return &FWrapperClass; }
    // The record type of a type information, none for other kinds.
    static const TatRecordType *From(const TatTypeInfo *info)
    {
        return info && info->Kind == tkRecord ? static_cast<const TatRecordType *>(info) : nullptr;
    }

private:
    UString FClassName; // the wrapper class keeps a pointer to this text
    TatHostClass FWrapperClass;
};

// The root of record wrappers: what the accessors test an object against.
class TatRecordWrapper : public TObject {
    TARN_HOST_CLASS(TatRecordWrapper, TObject)
public:
    TatRecordWrapper *GetObjectReference() { return this; }
};

// A wrapper holding one record value of a known type.
class TGenericRecordWrapper : public TatRecordWrapper {
public:
    // Holds a copy of `value`, or the zero-initialised record when it is none.
    explicit TGenericRecordWrapper(const TatRecordType &type, const void *value = nullptr);
    ~TGenericRecordWrapper() override;
    TGenericRecordWrapper(const TGenericRecordWrapper &) = delete;
    TGenericRecordWrapper &operator=(const TGenericRecordWrapper &) = delete;

    static TClass StaticClass() noexcept;
    // The class named like the record type (its parent is StaticClass()).
    TClass ClassType() const noexcept override { return FRecordType->WrapperClass(); }

    const TatRecordType &RecordType() const { return *FRecordType; }
    // The record's bytes inside the wrapper.
    void *Rec() { return FRecordValue; }
    const void *Rec() const { return FRecordValue; }

    // The wrapper at the address, when it is a live record wrapper.
    static TGenericRecordWrapper *FromAddress(const void *address) noexcept;

private:
    const TatRecordType *FRecordType;
    void *FRecordValue;
};

// A host value with its runtime type, as reflection produces it.
struct TatValue {
    enum TKind : std::uint8_t {
        vkEmpty,
        vkBoolean,
        vkInteger, // the 32-bit signed Integer type
        vkOrdinal, // any other ordinal: other integer widths, characters, enumerations
        vkSet,
        vkObject,
        vkRecord,
        vkOther // anything else, in its own Variant form
    };
    TKind Kind = vkEmpty;
    std::int64_t Ordinal = 0;         // vkBoolean (0 or 1), vkInteger, vkOrdinal
    std::uint32_t SetBits = 0;        // vkSet: the set's first four bytes
    TObject *Object = nullptr;        // vkObject (none: nil)
    const TatRecordType *RecordType = nullptr; // vkRecord
    const void *Record = nullptr;     // vkRecord: borrowed; wrapping copies it
    Variant Other{};                  // vkOther

    static TatValue Boolean(bool v);
    static TatValue Integer(std::int32_t v);
    static TatValue OrdinalValue(std::int64_t v);
    static TatValue Set(std::uint32_t bits);
    static TatValue ObjectRef(TObject *o);
    static TatValue RecordRef(const TatRecordType &type, const void *record);
    static TatValue FromVariant(Variant v);
};

// The Variant a result gets: a record is copied into a new wrapper (the script owns it and
// frees it with Free), an object is its reference, a Boolean a Boolean, any other ordinal an
// Int64, a set the Integer of its first four bytes, anything else its own Variant form.
Variant OutputVariantOf(const TatValue &value);
// The Variant a by-reference argument gets: as OutputVariantOf, except that the Integer type
// gives an Integer.
Variant InputArgVariantOf(const TatValue &value);

// The machine's typed-value result and var-argument writes.
void ReturnOutputArgValue(TatVirtualMachine &machine, const TatValue &value);
void SetInputArgValue(TatVirtualMachine &machine, int index, const TatValue &value);

} // namespace tarn
