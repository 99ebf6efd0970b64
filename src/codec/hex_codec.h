#pragma once
// Byte streams to hex text and back, and text to bytes in the three encodings ("ANSI",
// "Unicode" = UTF-16LE, UTF-8). The same names are offered to scripts. Hex output uses
// two upper-case digits per byte; hex input accepts either case.
#include "codec/ustring.h"

#include <cstdint>
#include <span>

namespace tarn {

using ByteSpan = std::span<const std::uint8_t>;

// Bytes per line of hex display, shared by the monitor's column setting and scripts.
extern std::uint16_t G_BCount;

// Hex lines for display. The column count is always the current G_BCount; `BCount` is
// accepted for the callers' sake and has no effect. Every byte gives its two digits and
// `Delia`; a CR LF follows every G_BCount-th byte. A final CR LF is removed, and when the
// stream is longer than one line the last character of the trailing delimiter is removed
// too (so a single line keeps its trailing delimiter: "01 02 03 ").
// With an empty `Delia` nothing is removed besides the final CR LF: the digits stay whole.
// G_BCount == 0 (a script may assign it) means "no line breaks": the whole stream is one
// line, the same text as Bytes_To_HEXStr.
UString ToHex_BYTE(ByteSpan Bytes, std::uint8_t BCount, UStringView Delia);

// Flat hex: two digits and `Delia` per byte, no line breaks, trailing delimiter kept.
UString Bytes_To_HEXStr(ByteSpan Bytes, UStringView Delia);

// Hex text to bytes. Blanks are removed first (nothing else is); an odd final digit is
// dropped; conversion stops at the first pair holding a non-hex character and the
// remaining bytes stay zero. Never raises.
TBytes strToHEXByte(UStringView HEXStr);

// Text encoded, then shown as flat hex with a blank after each byte.
UString ToHexStr_ANSI(UStringView Str);
UString ToHexStr_Unicode(UStringView Str);
UString ToHexStr_UTF8(UStringView Str);

// Text encoded to bytes.
TBytes ToHexByte_ANSI(UStringView Str);
TBytes ToHexByte_Unicode(UStringView Str);
TBytes ToHexByte_UTF8(UStringView Str);

// strToHEXByte, then decoded; zero bytes become NUL characters. Raise EEncodingError when
// a non-empty stream yields no character (invalid UTF-8, a single byte as Unicode).
UString HEXStr_To_ANSIStr(UStringView HEXStr);
UString HEXStr_To_UnicodeStr(UStringView HEXStr);
UString HEXStr_To_UTF8Str(UStringView HEXStr);

// True for the bytes of "0123456789ABCDEF" and the blank.
bool Is_HEXChar(std::uint8_t b);

// Validity test for typed hex: upper-cased, each CR LF taken as a blank, every character
// must be a hex character or a blank, and the digits must pair up (an empty text is valid).
// A lone CR or LF, a tab, a comma or any non-ASCII character makes it invalid.
bool Is_HEXText(UStringView S);

} // namespace tarn
