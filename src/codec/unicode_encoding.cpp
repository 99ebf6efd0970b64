/*
 * Converts UTF-16 text to and from byte streams, as little-endian UTF-16 and as UTF-8. The UTF-16
 * pair copies code units byte by byte and checks only the byte count. UTF-8 encoding goes through
 * toUtf8, while decoding validates each sequence and throws EEncodingError at the first bad byte.
 */
#include "codec/unicode_encoding.h"

#include "codec/encoding_error.h"

namespace tarn {

TBytes unicodeEncode(UStringView text) {
    TBytes out(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return out;
}

UString unicodeDecode(const std::uint8_t *data, std::size_t size) {
    const size_t units = size / 2;
    // Only a single byte gives a non-empty stream with zero units; with three bytes one unit is
    // built and the last byte is dropped.
    if (size > 0 && units == 0) throw EEncodingError();
    UString out(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return out;
}

TBytes utf8Encode(UStringView text) {
    std::string s = toUtf8(text);
    return TBytes(s.begin(), s.end());
}

UString utf8Decode(const std::uint8_t *p, std::size_t n) {
    UString out;
    out.reserve(n);
    size_t i = 0;
    // Returns the six payload bits of the byte k places after the lead, after checking that the
    // byte exists and lies in [lo, hi]; C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    auto cont = [&](size_t k, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
        if (i + k >= n || p[i + k] < lo || p[i + k] > hi) throw EEncodingError();
        return static_cast<char32_t>(p[i + k] & 0x3F);
    };
    while (i < n) {
        const std::uint8_t c = p[i];
        char32_t cp;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = (char32_t(c & 0x1F) << 6) | cont(1);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // E0 must not be overlong, ED must not encode a surrogate.
            std::uint8_t lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            cp = (char32_t(c & 0x0F) << 12) | (cont(1, lo, hi) << 6) | cont(2);
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // F0 must not be overlong, F4 must stay within U+10FFFF.
            std::uint8_t lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            cp = (char32_t(c & 0x07) << 18) | (cont(1, lo, hi) << 12) | (cont(2) << 6) | cont(3);
            i += 4;
        } else {
            throw EEncodingError();
        }
        // U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD83D, 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace tarn
