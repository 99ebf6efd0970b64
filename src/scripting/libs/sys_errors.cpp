/*
 * Turns input/output error codes into the message texts EInOutError carries, and builds
 * EConvertError messages by putting text into a message pattern.
 */
#include "scripting/libs/sys_errors.h"

#include <string>

namespace tarn {

UString InOutErrorMessage(int code) {
    switch (code) {
    case 2: return u"File not found";
    case 3: return u"Invalid filename";
    case 4: return u"Too many open files";
    case 5: return u"File access denied";
    case 100: return u"Read beyond end of file";
    case 101: return u"Disk full";
    case 106: return u"Invalid numeric input";
    default: return u"I/O error " + fromLatin1(std::to_string(code));
    }
}

EInOutError::EInOutError(int code) : Exception(InOutErrorMessage(code)), code_(code) {}

void raiseConvertError(UStringView pattern, UStringView text) {
    const auto at = pattern.find(u"%s");
    // Only the first "%s" is replaced; a pattern without one is raised unchanged and the text is
    // dropped.
    if (at == UStringView::npos) throw EConvertError(UString(pattern));
    UString message(pattern.substr(0, at));
    message += text;
    message += pattern.substr(at + 2);
    throw EConvertError(std::move(message));
}

} // namespace tarn
