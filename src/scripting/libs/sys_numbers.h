#pragma once
// Number conversion, rounding, maths, the random generator and Inc/Dec of the system
// library. Whole-number arguments use the machine's host Integer/Int64 conversions, reals
// the host Float conversion. Real results that leave the floating-point range raise the
// runtime's floating-point errors instead of carrying NaN or infinity into the script.
#include "engine/runtime/variant.h"

#include <cstdint>

namespace tarn::syslib {

Variant IntToStr(const Variant &value);                        // 64-bit decimal text
Variant IntToHex(const Variant &value, const Variant &digits); // 32-bit pattern, upper case
Variant StrToInt(const Variant &s);                            // "'%s' is not a valid integer value"
Variant StrToIntDef(const Variant &s, const Variant &def);
Variant FloatToStr(const Variant &value);                      // 15 significant digits, locale separator
Variant StrToFloat(const Variant &s);                          // "'%s' is not a valid floating point value"
Variant VarToStr(const Variant &v);
Variant Round(const Variant &x); // halves to even
Variant Trunc(const Variant &x); // toward zero

Variant Sin(const Variant &x);
Variant Cos(const Variant &x);
Variant ArcTan(const Variant &x);
Variant Exp(const Variant &x);
Variant Ln(const Variant &x);
Variant Sqrt(const Variant &x);
Variant Sqr(const Variant &x);
Variant Abs(const Variant &x);
Variant Frac(const Variant &x);
Variant Int(const Variant &x);
Variant Odd(const Variant &x);
Variant Random();
// Restarts the generator (tests and reproducible runs).
void RandSeed(std::uint64_t seed);

// X := X + 1 and X := X - 1 on the referenced value.
void Inc(Variant &x);
void Dec(Variant &x);

// Text to number by the library's own rules (shared with Format and the date parser).
bool TextToInt32(UStringView text, std::int32_t &out);       // decimal, "$1F", "0x1F"; leading blanks allowed
bool TextToFloat(UStringView text, char16_t decimalSeparator, double &out);

} // namespace tarn::syslib
