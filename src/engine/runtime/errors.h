#pragma once
// The engine's failure family. Every class derives from tarn::Exception so that one catch
// clause sees them all; the message of each object already carries its prefix.
#include "codec/exception.h"

#include <exception>
#include <initializer_list>

namespace tarn {

class TatScript;

// Compile errors; the scripter appends ".\r\nSource position: row,col" before raising.
class EatCompileError : public Exception {
public:
    using Exception::Exception;
};

// Run-time errors that reached the host undecorated by a script handler.
class EatScripterRuntime : public Exception {
public:
    EatScripterRuntime(TatScript *script, int row, int col, UString msg);

    TatScript *Script() const noexcept { return script_; }
    int Row() const noexcept { return row_; }
    int Col() const noexcept { return col_; }
    // The message before "RUNTIME ERROR" and the position were added.
    const UString &OriginalMessage() const noexcept { return original_; }

private:
    TatScript *script_;
    int row_;
    int col_;
    UString original_;
};

// Raised by host code on behalf of a script (the script's own raise, refused calls).
class EatRuntimeError : public Exception {
public:
    using Exception::Exception;
};

// Misuse by the host, such as changing a script while it runs.
class EatScripterFatal : public Exception {
public:
    using Exception::Exception;
};

class EatInternalError : public Exception {
public:
    // The text gets the "INTERNAL ERROR\r\n" prefix unless it already has it.
    explicit EatInternalError(const UString &text);
};

class EatDefinitionError : public Exception {
public:
    explicit EatDefinitionError(const UString &text);
};

class EatScriptInfoError : public Exception {
public:
    explicit EatScriptInfoError(const UString &text);
};

// The silent abort: ends the host's call without anything being shown.
class EAbort : public Exception {
public:
    EAbort() : Exception(u"Operation aborted") {}
    using Exception::Exception;
};

inline const UString kInternalErrorPrefix = u"INTERNAL ERROR\r\n";
inline const UString kDefinitionErrorPrefix = u"Definition ERROR\r\n";
inline const UString kScriptInfoErrorPrefix = u"ScriptInfo ERROR\r\n";

// The class name recorded in the machine's last-exception fields: the C++ class name
// without namespace ("EatRuntimeError", "Exception", "bad_alloc").
UString ExceptionClassName(const std::exception &e);

// printf-style formatting for engine messages: %s (UString), %d, %X, %% only.
// Arguments are passed as FormatArg so call sites stay readable.
struct FormatArg {
    FormatArg(const UString &s) : text(&s) {}
    FormatArg(const char16_t *s) : owned(s), text(&owned) {}
    FormatArg(long long v) : number(v), isNumber(true) {}
    FormatArg(int v) : number(v), isNumber(true) {}
    FormatArg(unsigned v) : number(v), isNumber(true) {}
    FormatArg(const FormatArg &o) : owned(o.owned), text(o.text == &o.owned ? &owned : o.text),
                                    number(o.number), isNumber(o.isNumber) {}
    UString owned;
    const UString *text = nullptr;
    long long number = 0;
    bool isNumber = false;
};
UString FormatMessage(UStringView format, std::initializer_list<FormatArg> args);

// Decimal text of an integer in the program's text type.
UString IntToUStr(long long v);

} // namespace tarn
