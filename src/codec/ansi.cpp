#include "codec/ansi.h"

#include "codec/encoding_error.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdlib>

namespace tarn {

namespace {

constexpr const char *kDefaultCodePage = "CP936";
constexpr const char *kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// One pair of descriptors per thread: iconv_t carries shift state and must not be shared.
// Reopened when the configured code page changes (tests switch it at run time).
struct Converters {
    std::string codePage;
    iconv_t encoder = kNoDescriptor;
    iconv_t decoder = kNoDescriptor;

    ~Converters() { close(); }
    void close() {
        if (encoder != kNoDescriptor) iconv_close(encoder);
        if (decoder != kNoDescriptor) iconv_close(decoder);
        encoder = decoder = kNoDescriptor;
        codePage.clear();
    }
};

Converters &converters() {
    thread_local Converters c;
    std::string wanted = ansiCodePage();
    if (c.codePage != wanted || c.encoder == kNoDescriptor) {
        c.close();
        iconv_t enc = iconv_open(wanted.c_str(), kUtf16);
        iconv_t dec = iconv_open(kUtf16, wanted.c_str());
        if (enc == kNoDescriptor || dec == kNoDescriptor) {
            if (enc != kNoDescriptor) iconv_close(enc);
            if (dec != kNoDescriptor) iconv_close(dec);
            throw Exception(u"The ANSI code page \"" + fromUtf8(wanted) +
                            u"\" (TARNWICK_ANSI_CODEPAGE) is not supported");
        }
        c.encoder = enc;
        c.decoder = dec;
        c.codePage = std::move(wanted);
    }
    return c;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Runs one iconv step into `out` starting at `used` bytes, growing `out` while it is too
// small. Returns iconv's result; errno tells EILSEQ/EINVAL apart afterwards.
template <class Buffer>
size_t convertGrowing(iconv_t cd, char **in, size_t *inLeft, Buffer &out, size_t &used) {
    constexpr size_t unit = sizeof(typename Buffer::value_type);
    for (;;) {
        char *o = reinterpret_cast<char *>(out.data()) + used;
        size_t oLeft = out.size() * unit - used;
        size_t r = iconv(cd, in, inLeft, &o, &oLeft);
        used = out.size() * unit - oLeft;
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        return r;
    }
}

} // namespace

std::string ansiCodePage() {
    const char *env = std::getenv("TARNWICK_ANSI_CODEPAGE");
    return (env && *env) ? std::string(env) : std::string(kDefaultCodePage);
}

TBytes ansiEncode(UStringView text) {
    if (text.empty()) return {};
    iconv_t cd = converters().encoder;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    TBytes out(text.size() * 2 + 16);
    size_t used = 0;
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (convertGrowing(cd, &in, &inLeft, out, used) != static_cast<size_t>(-1)) break;
        // An unrepresentable character (or a lone surrogate): replace it by "?", converted
        // through the same descriptor so stateful code pages stay consistent.
        const auto *at = reinterpret_cast<const char16_t *>(in);
        size_t skip = (isHighSurrogate(at[0]) && inLeft >= 4 && isLowSurrogate(at[1])) ? 4 : 2;
        in += skip;
        inLeft -= skip;
        char16_t q = u'?';
        char *qin = reinterpret_cast<char *>(&q);
        size_t qLeft = sizeof q;
        convertGrowing(cd, &qin, &qLeft, out, used);
    }
    convertGrowing(cd, nullptr, nullptr, out, used); // closing shift sequence, if any
    out.resize(used);
    return out;
}

UString ansiDecode(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return {};
    iconv_t cd = converters().decoder;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    UString out(size + 8, u'\0');
    size_t used = 0; // bytes
    char *in = const_cast<char *>(reinterpret_cast<const char *>(data));
    size_t inLeft = size;
    auto replace = [&] {
        if (used + sizeof(char16_t) > out.size() * sizeof(char16_t)) out.resize(out.size() * 2 + 16);
        out[used / sizeof(char16_t)] = u'\uFFFD';
        used += sizeof(char16_t);
    };
    while (inLeft > 0) {
        if (convertGrowing(cd, &in, &inLeft, out, used) != static_cast<size_t>(-1)) break;
        replace();
        if (errno == EINVAL) break; // truncated sequence at the end: one replacement for it
        ++in;                       // undecodable byte: skip it alone, keep the rest
        --inLeft;
    }
    out.resize(used / sizeof(char16_t));
    if (out.empty()) throw EEncodingError();
    return out;
}

} // namespace tarn
