#pragma once
// Text files of the system library: TFileClass and the routines that take one, and Chdir.
// Text is stored in the ANSI code page (codec/ansi.h) with CR LF line breaks; reading also
// accepts LF and lone CR. Failures raise EInOutError with the runtime's message texts.
#include "codec/ustring.h"
#include "engine/host/host_object.h"
#include "engine/runtime/variant.h"

#include <cstdint>
#include <string>

namespace tarn {

// A text file bound to a name. Constructing does not open it; destroying closes it.
// Reading and writing go through a 128-byte buffer, the classic text-file buffer size, which
// is also the unit of FilePos and FileSize. Scripts hold it as a host object (TObject.Free
// destroys it).
class TFileClass : public TObject {
    TARN_HOST_CLASS(TFileClass, TObject)
public:
    static constexpr std::size_t kBufferSize = 128;

    explicit TFileClass(UString fileName);
    ~TFileClass() override;
    TFileClass(const TFileClass &) = delete;
    TFileClass &operator=(const TFileClass &) = delete;

    const UString &FileName() const noexcept { return FFileName; }
    bool IsOpen() const noexcept { return FMode != Mode::Closed; }

    void Reset();   // open for reading (2 when missing)
    void Rewrite(); // create or truncate, open for writing
    void Append();  // open for writing at the end (2 when missing)
    void Close();   // 103 when not open
    void Write(const UString &text);   // then flush
    void WriteLn(const UString &text); // text and CR LF
    UString ReadLn();                  // rest of the line; '' at the end of the file
    bool Eof();
    std::int64_t FilePos();  // the operating system's position / 128
    std::int64_t FileSize(); // size in bytes / 128

    // The live TFileClass at an address, or nullptr: an object reference from a script is
    // checked before it is used as a file.
    static TFileClass *FromAddress(void *address);

private:
    enum class Mode { Closed, Input, Output };
    void open(int flags, Mode mode, bool missingIsPathError);
    void closeHandle();
    void flushOutput();
    void needInput();
    void needOutput();
    bool fillBuffer(); // false at the end of the file
    void put(const std::string &bytes);

    UString FFileName;
    Mode FMode = Mode::Closed;
    int FHandle = -1;
    std::uint8_t FBuffer[kBufferSize];
    std::size_t FBufPos = 0;
    std::size_t FBufEnd = 0;
};

namespace syslib {

// Creates a TFileClass bound to the file name and stores its reference into f.
TFileClass *AssignFile(Variant &f, const Variant &fileName);
void Reset(const Variant &f);
void Rewrite(const Variant &f);
void Append(const Variant &f);
void CloseFile(const Variant &f);
void Write(const Variant &f, const Variant &value);   // the value as text
void WriteLn(const Variant &f, const Variant &value);
Variant ReadLn(const Variant &f);
Variant Eof(const Variant &f);
Variant FilePos(const Variant &f);
Variant FileSize(const Variant &f);
// Changes the process's current folder.
void Chdir(const Variant &path);

// The TFileClass a script value refers to; "I/O error 102" when it refers to none.
TFileClass &FileOf(const Variant &f);

} // namespace syslib
} // namespace tarn
