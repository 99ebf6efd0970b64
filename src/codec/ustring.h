#pragma once
// The one text type of the program: UTF-16, as the script engine's strings are.
// Everything that holds user or script text uses UString; UTF-8 appears only at the
// edges (file names, terminal output, std::exception::what()).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

using UString = std::u16string;
using UStringView = std::u16string_view;

// A counted run of bytes: the unit of data between port, codec, monitor and scripts.
using TBytes = std::vector<std::uint8_t>;

// Lossless for valid input; invalid UTF-8 sequences become U+FFFD, lone surrogates too.
UString fromUtf8(std::string_view utf8);
std::string toUtf8(UStringView text);

// ASCII-only helpers for literals in code: u"" literals are preferred where possible.
UString fromLatin1(std::string_view text);

} // namespace tarn
