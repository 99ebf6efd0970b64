#pragma once
// The "ANSI" code page: a multi-byte code page chosen by the environment variable
// TARNWICK_ANSI_CODEPAGE (an iconv name, default CP936 = GBK). Everything that reads or
// writes ANSI text (codec, monitor save, script files, the system library) goes through here.
#include "codec/ustring.h"

#include <string>

namespace tarn {

// The iconv name in effect: TARNWICK_ANSI_CODEPAGE when set and non-empty, else "CP936".
std::string ansiCodePage();

// Text to bytes. A character the code page cannot represent becomes "?" (one per UTF-16
// code unit or surrogate pair); the conversion never fails on content.
// Throws tarn::Exception when iconv does not know the code page.
TBytes ansiEncode(UStringView text);

// Bytes to text. A byte the code page cannot decode becomes U+FFFD and decoding resumes at
// the next byte, so nothing after a bad byte is lost; a truncated final sequence gives one
// U+FFFD. Throws EEncodingError only when a non-empty stream yields no character at all.
UString ansiDecode(const std::uint8_t *data, std::size_t size);
inline UString ansiDecode(const TBytes &bytes) { return ansiDecode(bytes.data(), bytes.size()); }

} // namespace tarn
