#pragma once
// Script files: how the editor text becomes bytes on disk and back.
//
// A script file is text in one of five encodings. Loading detects a byte-order mark
// (UTF-8, UTF-16 LE, UTF-16 BE); a file without one is UTF-8 when it holds non-ASCII bytes
// that are strictly valid UTF-8 (what Linux editors write), otherwise it is read in the
// ANSI code page. The encoding found is remembered and used, with its mark if it had one,
// for the following saves. Saving
// also keeps the line-break style and the final line break of the text last put into the
// editor, so a loaded file comes back out in its own shape.
#include "codec/ustring.h"

#include <string>
#include <vector>

namespace tarn {

enum class ScriptEncoding { Ansi, Utf8, Utf16LE, Utf16BE, Utf8NoMark };
enum class LineBreakStyle { CrLf, Lf, Cr };

// The layout facts of a text that saving reproduces.
struct ScriptTextShape {
    LineBreakStyle lineBreak = LineBreakStyle::CrLf;
    bool endsWithLineBreak = false;

    bool operator==(const ScriptTextShape &) const = default;
};

// LF or CR when the text uses only that break, otherwise CR LF (also for a text without any).
ScriptTextShape shapeOf(UStringView text);

// Lines of a text, any of CR LF, LF and CR ending a line; a break at the very end does not
// open another line, so "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"} and "" gives {}.
std::vector<UString> splitScriptLines(UStringView text);

// The lines joined by the shape's break, with a break after the last one only when the
// shape asks for it.
UString joinScriptLines(const std::vector<UString> &lines, const ScriptTextShape &shape);

struct DecodedScript {
    UString text;
    ScriptEncoding encoding = ScriptEncoding::Ansi;
};

// Mark detection and decoding. Invalid UTF-8 after a UTF-8 mark decodes to U+FFFD; a final
// odd byte of UTF-16 is dropped.
DecodedScript decodeScriptBytes(const TBytes &bytes);

// The bytes of `text` in `encoding`, mark first (none for ANSI).
TBytes encodeScriptText(UStringView text, ScriptEncoding encoding);

// True when the ANSI code page can hold every character of the text.
bool fitsAnsi(UStringView text);

// Whole-file I/O. Paths are in the local 8-bit encoding. Failures throw tarn::Exception
// with the file name and the system's reason.
TBytes readFileBytes(const std::string &path);
void writeFileBytes(const std::string &path, const TBytes &bytes);

// What the editor remembers about its text between loads and saves.
class ScriptFileFormat {
public:
    ScriptEncoding encoding() const { return encoding_; }
    const ScriptTextShape &shape() const { return shape_; }

    // Every replacement of the whole editor text (template, load) passes through here.
    void textPut(UStringView text) { shape_ = shapeOf(text); }

    // Reads and decodes a file and remembers its encoding and shape. On failure nothing
    // is remembered and the exception goes to the caller.
    UString load(const std::string &path);

    // The bytes a save of `editorText` writes. When the remembered encoding is ANSI but the
    // text holds characters the code page cannot represent, the text is written as UTF-8
    // with its mark instead of losing them to "?"; `encodingUsed` tells which one it was.
    TBytes encode(const std::vector<UString> &lines, ScriptEncoding *encodingUsed = nullptr) const;
    TBytes encode(UStringView editorText, ScriptEncoding *encodingUsed = nullptr) const {
        return encode(splitScriptLines(editorText), encodingUsed);
    }

    // Writes the lines to the file, replacing an existing one. A UTF-8 fallback (see
    // encode) becomes the remembered encoding once the file is written.
    void save(const std::string &path, const std::vector<UString> &lines);
    void save(const std::string &path, UStringView editorText) { save(path, splitScriptLines(editorText)); }

private:
    ScriptEncoding encoding_ = ScriptEncoding::Ansi;
    ScriptTextShape shape_;
};

} // namespace tarn
