#pragma once
// The compiled-code stream: a script's instruction list with what is needed to run it in
// another scripter (implicit classes, used units, script information). The layout is fixed
// (see code_stream.cpp); stored code comes from files, so the reader trusts nothing in it.
#include "codec/ustring.h"

#include <cstddef>
#include <cstdint>

namespace tarn {

inline constexpr std::uint8_t kCodeStreamVersion = 4;
inline constexpr std::size_t kCodeStreamHeaderSize = 92;
inline constexpr std::size_t kCodeStreamSignatureUnits = 25;
// "atPascal Executable File" followed by U+001A.
extern const char16_t kCodeStreamSignature[kCodeStreamSignatureUnits + 1];

// Bounded little-endian reading: every read checks the bytes left, so a truncated or
// hostile stream ends in an exception ("Stream read error") and never reads beyond the end.
class TatByteReader {
public:
    TatByteReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return size_; }
    std::size_t Remaining() const { return size_ - pos_; }
    void Need(std::size_t n) const;
    void Skip(std::size_t n);
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int32_t I32() { return std::int32_t(U32()); }
    // `units` UTF-16 code units; a negative or oversized length is an error, not an allocation.
    UString Str(std::int32_t units);
    // A count of records each at least `minRecordBytes` long: larger than the rest of the
    // stream could hold means a corrupted count.
    std::int32_t Count(std::size_t minRecordBytes);

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class TatByteWriter {
public:
    explicit TatByteWriter(TBytes &out) : out_(out) {}
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void Zero(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void Units(UStringView s);
    // Length in code units, then the units.
    void Str(UStringView s);
    void Bytes(const TBytes &b) { out_.insert(out_.end(), b.begin(), b.end()); }

private:
    TBytes &out_;
};

} // namespace tarn
