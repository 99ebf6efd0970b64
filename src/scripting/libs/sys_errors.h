#pragma once
// The runtime failures the system library raises, with the runtime's own message texts.
// Scripts see them as runtime errors at the calling line and can catch them.
#include "codec/exception.h"

namespace tarn {

// Text that cannot be read as a number or date, dates that cannot be encoded, bad format
// directives.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Text-file and folder failures. The message follows the classic table of codes:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input", others
// "I/O error %d" (102 not assigned, 103 not open, 104 not open for input, 105 not open for output).
class EInOutError : public Exception {
public:
    explicit EInOutError(int code);
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoPathNotFound = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoDiskFull = 101;
inline constexpr int kIoNotAssigned = 102;
inline constexpr int kIoNotOpen = 103;
inline constexpr int kIoNotOpenForInput = 104;
inline constexpr int kIoNotOpenForOutput = 105;

// The text of an input/output error code.
UString InOutErrorMessage(int code);

// A real result too large for the floating-point type ("Floating point overflow").
class EOverflow : public Exception {
public:
    EOverflow() : Exception(u"Floating point overflow") {}
};

// A whole-number result outside the range of its type ("Integer overflow").
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(u"Integer overflow") {}
};

// Automation (late-bound COM objects) does not exist on this platform.
class EOleUnavailable : public Exception {
public:
    using Exception::Exception;
};

// Raises EConvertError with the message pattern's "%s" replaced by text.
[[noreturn]] void raiseConvertError(UStringView pattern, UStringView text);

} // namespace tarn
