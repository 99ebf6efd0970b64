#include "codec/hex_codec.h"

#include "codec/ansi.h"
#include "codec/unicode_encoding.h"

#include <array>
#include <cstring>
#include <limits>

namespace tarn {

std::uint16_t G_BCount = 16;

namespace {

// Both digits of every byte, ready to copy as two code units.
struct HexTable {
    std::array<std::array<char16_t, 2>, 256> pair{};
    constexpr HexTable() {
        constexpr char16_t digits[] = u"0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) pair[b] = {digits[b >> 4], digits[b & 15]};
    }
};
constexpr HexTable kHex;

// Writes `n` bytes as digits + delimiter starting at `p`; returns the end.
inline char16_t *writeRun(char16_t *p, const std::uint8_t *src, size_t n, UStringView delia) {
    const size_t d = delia.size();
    if (d == 1) {
        const char16_t c = delia[0];
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(p, kHex.pair[src[i]].data(), 2 * sizeof(char16_t));
            p[2] = c;
            p += 3;
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(p, kHex.pair[src[i]].data(), 2 * sizeof(char16_t));
            p += 2;
            if (d) std::memcpy(p, delia.data(), d * sizeof(char16_t));
            p += d;
        }
    }
    return p;
}

// Digit values of the ASCII range, -1 for everything that is not a hex digit.
struct DigitTable {
    std::array<std::int8_t, 128> value{};
    constexpr DigitTable() {
        for (auto &v : value) v = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<std::int8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) value[c] = value[c + 32] = static_cast<std::int8_t>(c - 'A' + 10);
    }
};
constexpr DigitTable kDigits;

inline int hexValue(char16_t c) { return c < 128 ? kDigits.value[c] : -1; }

} // namespace

UString ToHex_BYTE(ByteSpan Bytes, std::uint8_t /*BCount*/, UStringView Delia) {
    const size_t n = Bytes.size();
    if (n == 0) return {};
    // Counting in size_t: long streams never wrap the column count.
    const size_t columns = G_BCount == 0 ? std::numeric_limits<size_t>::max() : G_BCount;
    const size_t breaks = n / columns;

    UString out(n * (2 + Delia.size()) + 2 * breaks, u'\0');
    char16_t *p = out.data();
    const std::uint8_t *src = Bytes.data();
    for (size_t left = n; left > 0;) {
        const size_t run = left < columns ? left : columns;
        p = writeRun(p, src, run, Delia);
        src += run;
        left -= run;
        if (run == columns) {
            p[0] = u'\r';
            p[1] = u'\n';
            p += 2;
        }
    }
    size_t length = out.size();
    if (n % columns == 0) length -= 2;
    // A long stream loses its trailing delimiter; with an empty delimiter nothing is cut, on
    // purpose: the last character would be a hex digit and the text must read back as bytes.
    if (n > columns && !Delia.empty()) length -= 1;
    out.resize(length);
    return out;
}

UString Bytes_To_HEXStr(ByteSpan Bytes, UStringView Delia) {
    UString out(Bytes.size() * (2 + Delia.size()), u'\0');
    writeRun(out.data(), Bytes.data(), Bytes.size(), Delia);
    return out;
}

TBytes strToHEXByte(UStringView HEXStr) {
    size_t digits = 0;
    for (char16_t c : HEXStr)
        if (c != u' ') ++digits;
    TBytes out(digits / 2, 0);

    size_t k = 0;
    int high = -1;
    for (char16_t c : HEXStr) {
        if (c == u' ') continue;
        const int v = hexValue(c);
        if (high < 0) {
            if (v < 0) break;
            high = v;
            continue;
        }
        if (v < 0) break;
        out[k++] = static_cast<std::uint8_t>(high << 4 | v);
        high = -1;
    }
    return out;
}

UString ToHexStr_ANSI(UStringView Str) { return Bytes_To_HEXStr(ansiEncode(Str), u" "); }
UString ToHexStr_Unicode(UStringView Str) { return Bytes_To_HEXStr(unicodeEncode(Str), u" "); }
UString ToHexStr_UTF8(UStringView Str) { return Bytes_To_HEXStr(utf8Encode(Str), u" "); }

TBytes ToHexByte_ANSI(UStringView Str) { return ansiEncode(Str); }
TBytes ToHexByte_Unicode(UStringView Str) { return unicodeEncode(Str); }
TBytes ToHexByte_UTF8(UStringView Str) { return utf8Encode(Str); }

UString HEXStr_To_ANSIStr(UStringView HEXStr) { return ansiDecode(strToHEXByte(HEXStr)); }
UString HEXStr_To_UnicodeStr(UStringView HEXStr) { return unicodeDecode(strToHEXByte(HEXStr)); }
UString HEXStr_To_UTF8Str(UStringView HEXStr) { return utf8Decode(strToHEXByte(HEXStr)); }

bool Is_HEXChar(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || b == ' ';
}

bool Is_HEXText(UStringView S) {
    // Checking the characters directly equals encoding in ANSI and testing the bytes: in
    // every ASCII-compatible code page only ASCII characters give bytes below 0x80, and an
    // unrepresentable character gives "?".
    size_t digits = 0;
    for (size_t i = 0; i < S.size(); ++i) {
        char16_t c = S[i];
        if (c == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') {
            ++i;
            continue; // taken as a blank
        }
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (c > 0x7F || !Is_HEXChar(static_cast<std::uint8_t>(c))) return false;
        if (c != u' ') ++digits;
    }
    return digits % 2 == 0;
}

} // namespace tarn
