#pragma once
// String routines of the system library. Arguments arrive as the script passed them and are
// converted here with the machine's argument conversions: text by the variant-to-string
// conversion (Null refused with the variant conversion error), whole numbers by the host
// Integer conversion. Positions are 1-based.
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

namespace tarn::syslib {

// ASCII-only case mapping and comparison.
Variant UpperCase(const Variant &s);
Variant LowerCase(const Variant &s);
Variant CompareStr(const Variant &s1, const Variant &s2);  // difference of the first unequal code units, or of the lengths
Variant CompareText(const Variant &s1, const Variant &s2); // as CompareStr with a-z folded to A-Z

// Full Unicode case mapping and locale collation (the settings' LocaleName).
Variant AnsiUpperCase(const Variant &s);
Variant AnsiLowerCase(const Variant &s);
Variant AnsiCompareStr(const Variant &s1, const Variant &s2);  // -1, 0 or 1
Variant AnsiCompareText(const Variant &s1, const Variant &s2); // -1, 0 or 1, case ignored

Variant Trim(const Variant &s);      // codes 0..32 removed at both ends
Variant TrimLeft(const Variant &s);
Variant TrimRight(const Variant &s);
Variant IsValidIdent(const Variant &ident);

Variant Copy(const Variant &s, const Variant &index, const Variant &count);
// S is read and written back (a by-reference argument).
void Delete(Variant &s, const Variant &index, const Variant &count);
// Dest is read and written back.
void Insert(const Variant &subStr, Variant &dest, const Variant &index);
Variant Pos(const Variant &subStr, const Variant &str);
Variant Length(const Variant &s);
// A length or position as scripts see it: an Integer, or an Int64 past the Integer range
// (a text of 2^31 characters or more), never a wrapped negative number.
Variant CountValue(std::size_t n);
Variant Chr(const Variant &x);
Variant Ord(const Variant &x);

} // namespace tarn::syslib
