#pragma once
// Source lines and positions in them: the one conversion of a character offset into a row
// and column, shared by the parser, the compiler's errors and the script object.
#include "codec/ustring.h"

#include <vector>

namespace tarn {

// Turns a 0-based offset into the lines joined with CR LF into a 1-based row and column.
void PositionToRowCol(const std::vector<UString> &Lines, int APos, int &Row, int &Col);

// Splits text into lines at CR LF, LF or CR; a final line break adds no empty line.
std::vector<UString> SplitTextLines(UStringView text);

} // namespace tarn
