/*
 * Implements TFileClass over POSIX file descriptors, plus the script routines that reach a file
 * through a Variant holding an object address. FMode (Closed, Input, Output) gates every operation
 * through needInput, needOutput or a direct Closed check. Output collects in the 128-byte buffer,
 * which is flushed when it is full, after each Write, on Close and in the destructor. Input
 * refills the same buffer on demand through fillBuffer. Because reading and writing share one
 * buffer, FBufPos and FBufEnd are reset whenever a handle is opened or closed. errno values are
 * translated to the classic codes before EInOutError is raised.
 */
#include "scripting/libs/sys_files.h"

#include "codec/ansi.h"
#include "scripting/libs/sys_errors.h"
#include "scripting/libs/sys_variants.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

namespace {

// The classic code for an operating-system failure.
int ioCode(int err, bool missingIsPathError) {
    // ENOENT becomes 3 when the caller treats a missing name as a bad path (Rewrite, Chdir) and 2
    // otherwise. An errno with no classic code passes through unchanged, so its message reads "I/O
    // error" followed by the errno value.
    switch (err) {
    case ENOENT: return missingIsPathError ? kIoPathNotFound : kIoFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kIoPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return kIoAccessDenied;
    case EMFILE: case ENFILE: return kIoTooManyOpenFiles;
    case ENOSPC: case EDQUOT: return kIoDiskFull;
    default: return err;
    }
}

// A name with an embedded NUL would silently open a different, shorter name.
std::string pathOf(const UString &name) {
    // This is reported as code 3, whose text is "Invalid filename".
    if (name.find(u'\0') != UString::npos) throw EInOutError(kIoPathNotFound);
    return toUtf8(name);
}

} // namespace

TFileClass::TFileClass(UString fileName) : FFileName(std::move(fileName)) {}

TFileClass::~TFileClass() {
    if (FMode == Mode::Output) {
        try {
            flushOutput();
        } catch (const std::exception &) {
            // A destructor cannot report; the data that could not be written is lost either way.
        }
    }
    // Releases the descriptor after the final flush attempt, whether or not that flush wrote
    // everything.
    closeHandle();
}

TFileClass *TFileClass::FromAddress(void *address) {
    return dynamic_cast<TFileClass *>(TObject::FromAddress(address));
}

void TFileClass::closeHandle() {
    // Resets the state even when no descriptor is held, so a second call does nothing harmful. The
    // return to Closed is what Close and the need checks test.
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
    FMode = Mode::Closed;
    FBufPos = FBufEnd = 0;
}

void TFileClass::open(int flags, Mode mode, bool missingIsPathError) {
    if (FMode != Mode::Closed) Close(); // reopening closes first, as the runtime does
    const std::string path = pathOf(FFileName);
    // O_CLOEXEC keeps the descriptor out of child processes. The 0666 mode applies only when
    // O_CREAT creates the file, and the process umask reduces it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) throw EInOutError(ioCode(errno, missingIsPathError));
    struct stat st {};
    // On POSIX, opening a folder read-only succeeds, so a directory is rejected afterwards as
    // access denied (5). A failing fstat is not treated as an error here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kIoAccessDenied);
    }
    // State is set only after every check has passed. A failed open therefore leaves the file
    // Closed, because the Close above has already released any earlier handle.
    FHandle = fd;
    FMode = mode;
    FBufPos = FBufEnd = 0;
}

void TFileClass::Reset() { open(O_RDONLY, Mode::Input, false); }
// With O_CREAT, ENOENT can only mean that a folder in the path is missing, hence the path code 3.
void TFileClass::Rewrite() { open(O_WRONLY | O_CREAT | O_TRUNC, Mode::Output, true); }

void TFileClass::Append() {
    // O_CREAT is not passed, so a missing file fails with 2. O_APPEND is not used either: the
    // position is moved to the end once, here.
    open(O_WRONLY, Mode::Output, false);
    if (::lseek(FHandle, 0, SEEK_END) < 0) {
        // errno is saved first because the close inside closeHandle may overwrite it.
        const int err = errno;
        closeHandle();
        throw EInOutError(ioCode(err, false));
    }
}

void TFileClass::Close() {
    // The handle is released even when the final flush fails, and the flush error is then rethrown
    // to the caller.
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    if (FMode == Mode::Output) {
        try {
            flushOutput();
        } catch (...) {
            closeHandle();
            throw;
        }
    }
    closeHandle();
}

void TFileClass::needInput() {
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    if (FMode != Mode::Input) throw EInOutError(kIoNotOpenForInput);
}

void TFileClass::needOutput() {
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    if (FMode != Mode::Output) throw EInOutError(kIoNotOpenForOutput);
}

void TFileClass::flushOutput() {
    // Loops over partial writes and retries on EINTR. On a failure the buffer is emptied, so a
    // later flush, such as the one in Close, does not try to write the same bytes again.
    std::size_t done = 0;
    while (done < FBufEnd) {
        const ssize_t n = ::write(FHandle, FBuffer + done, FBufEnd - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            FBufEnd = 0;
            throw EInOutError(ioCode(err, false));
        }
        done += std::size_t(n);
    }
    FBufEnd = 0;
}

void TFileClass::put(const std::string &bytes) {
    for (char c : bytes) {
        // The flush happens before a byte is stored, so the index never passes kBufferSize. A
        // buffer that has just filled stays unwritten until the next byte or flush.
        if (FBufEnd == kBufferSize) flushOutput();
        FBuffer[FBufEnd++] = std::uint8_t(c);
    }
}

bool TFileClass::fillBuffer() {
    // Unread bytes are used before any read. Otherwise a single read replaces the whole buffer,
    // and a read of zero bytes leaves FBufPos and FBufEnd at 0 and reports end of file.
    if (FBufPos < FBufEnd) return true;
    while (true) {
        const ssize_t n = ::read(FHandle, FBuffer, kBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(ioCode(errno, false));
        }
        FBufPos = 0;
        FBufEnd = std::size_t(n);
        return n > 0;
    }
}

void TFileClass::Write(const UString &text) {
    needOutput();
    const TBytes bytes = ansiEncode(text);
    put(std::string(bytes.begin(), bytes.end()));
    // Write flushes at once, whereas WriteLn leaves its line in the buffer until the buffer fills
    // or the file is closed.
    flushOutput();
}

void TFileClass::WriteLn(const UString &text) {
    needOutput();
    const TBytes bytes = ansiEncode(text);
    std::string line(bytes.begin(), bytes.end());
    line += "\r\n";
    put(line);
}

UString TFileClass::ReadLn() {
    needInput();
    TBytes line;
    // Stops at LF, at CR or at end of file, without storing the break. For "ab\r\ncd" the first
    // call returns "ab" and consumes both CR and LF. If the CR is the last byte in the buffer,
    // fillBuffer refills it and the LF is checked at the new position 0. A last line without a
    // break is still returned.
    while (fillBuffer()) {
        const std::uint8_t c = FBuffer[FBufPos++];
        if (c == '\n') break;
        if (c == '\r') {
            if (fillBuffer() && FBuffer[FBufPos] == '\n') ++FBufPos;
            break;
        }
        line.push_back(c);
    }
    return ansiDecode(line);
}

bool TFileClass::Eof() {
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    // A file open for output always reports end of file.
    if (FMode == Mode::Output) return true;
    // May read ahead into the buffer, which is why Eof is not const.
    return !fillBuffer();
}

std::int64_t TFileClass::FilePos() {
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    const off_t pos = ::lseek(FHandle, 0, SEEK_CUR);
    if (pos < 0) throw EInOutError(ioCode(errno, false));
    // Integer division, so byte offset 300 gives 2. For input this is where the last read stopped,
    // which can be ahead of what ReadLn has returned. For output, bytes still in the buffer are
    // not counted.
    return std::int64_t(pos) / std::int64_t(kBufferSize);
}

std::int64_t TFileClass::FileSize() {
    if (FMode == Mode::Closed) throw EInOutError(kIoNotOpen);
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) throw EInOutError(ioCode(errno, false));
    return std::int64_t(st.st_size) / std::int64_t(kBufferSize);
}

namespace syslib {

TFileClass &FileOf(const Variant &f) {
    // FromAddress yields nullptr unless the address is a live TFileClass, which turns any other
    // value into error 102.
    TFileClass *file = TFileClass::FromAddress(ObjectAddress(f));
    if (!file) throw EInOutError(kIoNotAssigned);
    return *file;
}

TFileClass *AssignFile(Variant &f, const Variant &fileName) {
    // The new object is not tied to any earlier value of f; the script frees it through
    // TObject.Free.
    auto *file = new TFileClass(fileName.toUString());
    // Objects travel as integers holding their address, as the machine reads them back.
    f = Variant(std::int64_t(reinterpret_cast<std::intptr_t>(TObject::AddressOf(file))));
    return file;
}

void Reset(const Variant &f) { FileOf(f).Reset(); }
void Rewrite(const Variant &f) { FileOf(f).Rewrite(); }
void Append(const Variant &f) { FileOf(f).Append(); }
void CloseFile(const Variant &f) { FileOf(f).Close(); }

void Write(const Variant &f, const Variant &value) {
    TFileClass &file = FileOf(f);
    file.Write(value.toUString());
}

void WriteLn(const Variant &f, const Variant &value) {
    TFileClass &file = FileOf(f);
    file.WriteLn(value.toUString());
}

Variant ReadLn(const Variant &f) { return Variant(FileOf(f).ReadLn()); }
Variant Eof(const Variant &f) { return Variant(FileOf(f).Eof()); }

Variant FilePos(const Variant &f) {
    const std::int64_t v = FileOf(f).FilePos();
    // Results up to INT32_MAX come back as 32-bit integers, larger ones as 64-bit integers.
    return v <= INT32_MAX ? Variant(std::int32_t(v)) : Variant(v);
}

Variant FileSize(const Variant &f) {
    const std::int64_t v = FileOf(f).FileSize();
    return v <= INT32_MAX ? Variant(std::int32_t(v)) : Variant(v);
}

void Chdir(const Variant &path) {
    const std::string p = pathOf(path.toUString());
    // A missing folder is reported as the path error 3, not as 2.
    if (::chdir(p.c_str()) != 0) throw EInOutError(ioCode(errno, true));
}

} // namespace syslib
} // namespace tarn
