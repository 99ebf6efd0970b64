/*
 * Builds the engine's exception messages, gives an exception's class name for recording, and
 * formats integers and printf-style messages as UString. A runtime error wraps the script's
 * message between a header and its position and keeps the bare message. Three error classes add a
 * fixed prefix, but only once. FormatMessage walks the format one character at a time and takes
 * arguments in order, one for each conversion it recognises.
 */
#include "engine/runtime/errors.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tarn {

namespace {

UString withPrefix(const UString &prefix, const UString &text)
{
    // The prefix is added only if the text does not already start with it, so passing an existing
    // message's text gives "INTERNAL ERROR\r\n" once, not twice.
    if (text.compare(0, prefix.size(), prefix) == 0)
        return text;
    return prefix + text;
}

} // namespace

// Row 3, column 7 and "x" give "RUNTIME ERROR\r\nx\r\nPosition: 3, 7"; original_ keeps just "x".
EatScripterRuntime::EatScripterRuntime(TatScript *script, int row, int col, UString msg)
    : Exception(u"RUNTIME ERROR\r\n" + msg + u"\r\nPosition: " + IntToUStr(row) + u", " + IntToUStr(col)),
      script_(script), row_(row), col_(col), original_(std::move(msg))
{
}

EatInternalError::EatInternalError(const UString &text) : Exception(withPrefix(kInternalErrorPrefix, text)) {}
EatDefinitionError::EatDefinitionError(const UString &text) : Exception(withPrefix(kDefinitionErrorPrefix, text)) {}
EatScriptInfoError::EatScriptInfoError(const UString &text) : Exception(withPrefix(kScriptInfoErrorPrefix, text)) {}

UString ExceptionClassName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer is released with std::free;
    // a nonzero status leaves the mangled name in use.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    // Only the text after the last "::" stays, so "tarn::EatRuntimeError" becomes
    // "EatRuntimeError" and "std::bad_alloc" becomes "bad_alloc".
    auto colon = name.rfind("::");
    if (colon != std::string::npos)
        name = name.substr(colon + 2);
    return fromLatin1(name);
}

UString IntToUStr(long long v)
{
    return fromLatin1(std::to_string(v));
}

UString FormatMessage(UStringView format, std::initializer_list<FormatArg> args)
{
    UString out;
    out.reserve(format.size() + 16);
    auto it = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        // A '%' that is the last character is copied as is, since there is no conversion letter
        // after it.
        if (c != u'%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char16_t conv = format[++i];
        if (conv == u'%') {
            out += u'%';
            continue;
        }
        // When there are more conversions than arguments, the rest are copied as literal text,
        // such as "%d".
        if (it == args.end()) {
            out += u'%';
            out += conv;
            continue;
        }
        const FormatArg &a = *it++;
        switch (conv) {
        case u's':
            if (a.text)
                out += *a.text;
            else
                out += IntToUStr(a.number);
            break;
        case u'd':
            out += a.isNumber ? IntToUStr(a.number) : (a.text ? *a.text : UString());
            break;
        case u'X': {
            // Delphi's %X prints the 32-bit two's complement of negative values.
            char buf[24];
            // -1 prints as FFFFFFFF.
            std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(a.number)));
            out += fromLatin1(buf);
            break;
        }
        default:
            out += u'%';
            out += conv;
            // An unknown conversion gives back its argument, so the next conversion uses it: "%q
            // %d" with {5} gives "%q 5".
            --it;
            break;
        }
    }
    return out;
}

} // namespace tarn
