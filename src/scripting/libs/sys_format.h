#pragma once
// Format (printf-like directives over a variant vector) and FormatFloat (picture formats)
// of the system library. Separators and currency come from the current format settings.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"
#include "scripting/libs/format_settings.h"

#include <cstdint>
#include <vector>

namespace tarn::syslib {

// Format(Format, Args): Args must be a one-dimensional variant array
// ("Format function expects second argument as a variant vector"); elements of an
// unsupported type raise "Illegal argument to Format function".
Variant Format(const Variant &format, const Variant &args);
Variant FormatFloat(const Variant &format, const Variant &value);

// One argument of the format function, already taken from its variant.
struct FormatArgument {
    enum class Kind { Integer, Int64, Float, String, Boolean };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0; // Integer (32-bit value) and Int64
    double real = 0;
    UString text;
    bool boolean = false;
};

// The format function itself: "%" [index ":"] ["-"] [width] ["." precision] type, with
// types d u e f g n m p s x, "*" taking a width, precision or index from the arguments and
// "%%" for a percent sign. A directive without argument raises "No argument for format '%s'",
// a directive of the wrong kind for its argument "Format '%s' invalid or incompatible with
// argument" (both EConvertError, naming the format text).
UString FormatText(UStringView format, const std::vector<FormatArgument> &args, const FormatSettings &fs);

// Picture formatting: "0" digit, "#" optional digit, "." decimal point, "," thousands,
// "E+" "E-" "e+" "e-" exponent, quoted text, up to three sections "positive;negative;zero".
// An empty format gives the general format.
UString FormatFloatText(UStringView format, double value, const FormatSettings &fs);

// Fixed notation with the given decimals (rounded half away from zero on the 15
// significant digits a Double holds), optionally with thousand separators.
UString FloatToFixedText(double value, int decimals, bool thousands, const FormatSettings &fs);

} // namespace tarn::syslib
