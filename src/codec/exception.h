#pragma once
// Base of every failure the program raises: a message in the program's text type.
#include "codec/ustring.h"

#include <exception>
#include <string>

namespace tarn {

class Exception : public std::exception {
public:
    explicit Exception(UString message) : message_(std::move(message)), utf8_(toUtf8(message_)) {}
    const UString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

    // Handlers sometimes decorate a message on its way out (positions, prefixes).
    void setMessage(UString message) {
        message_ = std::move(message);
        utf8_ = toUtf8(message_);
    }

private:
    UString message_;
    std::string utf8_;
};

} // namespace tarn
