#pragma once
// The two Unicode encodings of the codec, both without a byte-order mark:
// "Unicode" = UTF-16 little-endian, and strict UTF-8.
#include "codec/ustring.h"

namespace tarn {

// Two bytes per code unit, low byte first; surrogates are copied as they are.
TBytes unicodeEncode(UStringView text);
// Byte pairs to code units; a final odd byte is ignored. A non-empty stream that yields no
// code unit (a single byte) raises EEncodingError.
UString unicodeDecode(const std::uint8_t *data, std::size_t size);
inline UString unicodeDecode(const TBytes &bytes) { return unicodeDecode(bytes.data(), bytes.size()); }

// Standard UTF-8; a lone surrogate is written as U+FFFD.
TBytes utf8Encode(UStringView text);
// Strict: an invalid sequence anywhere (bad lead or continuation byte, overlong form,
// encoded surrogate, beyond U+10FFFF, truncated end) makes the whole decoding fail with
// EEncodingError. The empty stream gives the empty string.
UString utf8Decode(const std::uint8_t *data, std::size_t size);
inline UString utf8Decode(const TBytes &bytes) { return utf8Decode(bytes.data(), bytes.size()); }

} // namespace tarn
