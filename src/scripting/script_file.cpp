/*
 * Converts script text between the editor's lines and file bytes. decodeScriptBytes picks an
 * encoding from a mark or from the content, and encodeScriptText writes the text back in that
 * encoding with its mark. shapeOf, splitScriptLines and joinScriptLines keep the line-break
 * layout. ScriptFileFormat ties these together: it remembers the encoding from load and the shape
 * from textPut, so that encode and save reproduce the file's own form. readFileBytes and
 * writeFileBytes do the raw I/O and throw Exception on failure.
 */
#include "scripting/script_file.h"

#include "codec/ansi.h"
#include "codec/encoding_error.h"
#include "codec/exception.h"
#include "codec/unicode_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace tarn {

namespace {

// Decoding skips as many bytes as the mark holds (3, 2, 2), and encoding writes the mark before
// the body.
constexpr std::uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t kUtf16LEMark[] = {0xFF, 0xFE};
constexpr std::uint8_t kUtf16BEMark[] = {0xFE, 0xFF};

template <std::size_t N>
bool startsWith(const TBytes &bytes, const std::uint8_t (&mark)[N]) {
    // The size check comes first, so a file shorter than the mark, such as an empty one, is never
    // read past its end.
    return bytes.size() >= N && std::equal(mark, mark + N, bytes.begin());
}

// Each pair of bytes gives one code unit, high byte first: 0x4E 0x2D gives U+4E2D. With an odd
// size the loop condition stops before the last byte, which is dropped.
UString decodeUtf16BE(const std::uint8_t *data, std::size_t size) {
    UString out;
    out.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        out.push_back(static_cast<char16_t>((data[i] << 8) | data[i + 1]));
    return out;
}

UString systemReason(int error) { return fromUtf8(std::strerror(error)); }

// Lets File close the stream when it leaves scope, also when an exception is thrown between open
// and return.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

// A CR directly followed by LF counts once, as CR LF, and the LF is skipped. So "a\r\nb\n" gives
// crlf 1 and lf 1, a mix, and the shape keeps the default CR LF.
ScriptTextShape shapeOf(UStringView text) {
    std::size_t crlf = 0, lf = 0, cr = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    ScriptTextShape shape;
    if (lf > 0 && crlf == 0 && cr == 0)
        shape.lineBreak = LineBreakStyle::Lf;
    else if (cr > 0 && crlf == 0 && lf == 0)
        shape.lineBreak = LineBreakStyle::Cr;
    // A lone final CR also counts as an ending break, matching splitScriptLines, which takes CR
    // alone as a break.
    shape.endsWithLineBreak = !text.empty() && (text.back() == u'\n' || text.back() == u'\r');
    return shape;
}

std::vector<UString> splitScriptLines(UStringView text) {
    std::vector<UString> lines;
    std::size_t start = 0, i = 0;
    // Each of CR, LF and CR LF closes the current line, so "a\n\nb" gives "a", "", "b": an empty
    // line between two breaks is kept.
    while (i < text.size()) {
        char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        // CR LF advances by two, so that its LF does not close a second, empty line.
        i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    // Text after the last break becomes the last line. When the text ends with a break, start
    // equals the size and no empty line is added.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

UString joinScriptLines(const std::vector<UString> &lines, const ScriptTextShape &shape) {
    const UStringView lineBreak = shape.lineBreak == LineBreakStyle::Lf   ? u"\n"
                                  : shape.lineBreak == LineBreakStyle::Cr ? u"\r"
                                                                          : u"\r\n";
    UString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += lineBreak;
        text += lines[i];
    }
    // {"a", "b"} with Lf and a final break gives "a\nb\n", which splits back to the same lines. An
    // empty list stays "" even when the shape asks for a final break.
    if (shape.endsWithLineBreak && !lines.empty())
        text += lineBreak;
    return text;
}

DecodedScript decodeScriptBytes(const TBytes &bytes) {
    if (startsWith(bytes, kUtf8Mark)) {
        std::string_view body(reinterpret_cast<const char *>(bytes.data()) + 3, bytes.size() - 3);
        return {fromUtf8(body), ScriptEncoding::Utf8};
    }
    if (startsWith(bytes, kUtf16LEMark)) {
        // A mark followed by one stray byte holds no character; the codec would refuse it.
        UString text = bytes.size() >= 4 ? unicodeDecode(bytes.data() + 2, bytes.size() - 2) : UString();
        return {std::move(text), ScriptEncoding::Utf16LE};
    }
    if (startsWith(bytes, kUtf16BEMark))
        return {decodeUtf16BE(bytes.data() + 2, bytes.size() - 2), ScriptEncoding::Utf16BE};
    // Without a mark: strictly valid UTF-8 with at least one non-ASCII byte is UTF-8 (a
    // GBK text is almost never valid UTF-8); pure ASCII reads the same either way.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
    // A failed strict decode throws EEncodingError, which is caught below, so the bytes fall
    // through to the code page.
    if (!ascii) {
        try {
            return {utf8Decode(bytes), ScriptEncoding::Utf8NoMark};
        } catch (const EEncodingError &) {
            // Not UTF-8: the code page it is.
        }
    }
    // Empty input ends here as Ansi with empty text, without calling the code page codec.
    return {bytes.empty() ? UString() : ansiDecode(bytes), ScriptEncoding::Ansi};
}

TBytes encodeScriptText(UStringView text, ScriptEncoding encoding) {
    TBytes out;
    switch (encoding) {
    case ScriptEncoding::Ansi:
        return ansiEncode(text);
    case ScriptEncoding::Utf8: {
        out.assign(std::begin(kUtf8Mark), std::end(kUtf8Mark));
        TBytes body = utf8Encode(text);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    case ScriptEncoding::Utf8NoMark:
        return utf8Encode(text);
    case ScriptEncoding::Utf16LE: {
        out.assign(std::begin(kUtf16LEMark), std::end(kUtf16LEMark));
        TBytes body = unicodeEncode(text);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    case ScriptEncoding::Utf16BE:
        // Each code unit is written high byte first, the inverse of decodeUtf16BE. The reserve
        // counts two mark bytes plus two bytes per unit.
        out.reserve(2 + text.size() * 2);
        out.assign(std::begin(kUtf16BEMark), std::end(kUtf16BEMark));
        for (char16_t c : text) {
            out.push_back(static_cast<std::uint8_t>(c >> 8));
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        return out;
    }
    return out;
}

bool fitsAnsi(UStringView text) {
    // The codec replaces what it cannot hold by "?", so a lossless round trip is the test.
    TBytes bytes = ansiEncode(text);
    // Empty text encodes to no bytes and is compared as an empty string, without calling
    // ansiDecode.
    return (bytes.empty() ? UString() : ansiDecode(bytes)) == text;
}

TBytes readFileBytes(const std::string &path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        throw Exception(u"Cannot open file \"" + fromUtf8(path) + u"\". " + systemReason(errno));
    TBytes bytes;
    // A read shorter than the buffer ends the loop, at end of file or on an error; ferror below
    // tells the two apart.
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer)
            break;
    }
    if (std::ferror(f.get()))
        throw Exception(u"Cannot read file \"" + fromUtf8(path) + u"\". " + systemReason(errno));
    return bytes;
}

void writeFileBytes(const std::string &path, const TBytes &bytes) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        throw Exception(u"Cannot create file \"" + fromUtf8(path) + u"\". " + systemReason(errno));
    // An empty byte vector skips fwrite, but "wb" has still created or truncated the file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // fclose flushes; a full disk often shows only here.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok)
        throw Exception(u"Cannot write file \"" + fromUtf8(path) + u"\". " + systemReason(errno));
}

UString ScriptFileFormat::load(const std::string &path) {
    // Nothing is stored until reading and decoding succeed, so a failed load keeps the previous
    // encoding and shape.
    DecodedScript decoded = decodeScriptBytes(readFileBytes(path));
    encoding_ = decoded.encoding;
    textPut(decoded.text);
    return std::move(decoded.text);
}

TBytes ScriptFileFormat::encode(const std::vector<UString> &lines, ScriptEncoding *encodingUsed) const {
    const UString text = joinScriptLines(lines, shape_);
    ScriptEncoding encoding = encoding_;
    // Only Ansi falls back. A text holding a character the code page lacks is encoded as Utf8 with
    // its mark.
    if (encoding == ScriptEncoding::Ansi && !fitsAnsi(text))
        encoding = ScriptEncoding::Utf8;
    if (encodingUsed)
        *encodingUsed = encoding;
    return encodeScriptText(text, encoding);
}

void ScriptFileFormat::save(const std::string &path, const std::vector<UString> &lines) {
    ScriptEncoding used = encoding_;
    TBytes bytes = encode(lines, &used);
    writeFileBytes(path, bytes);
    // The encoding is updated only after the write returns, so a failed write keeps the old
    // encoding, and the next save tries it again.
    encoding_ = used;
}

} // namespace tarn
