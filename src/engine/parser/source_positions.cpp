#include "engine/parser/source_positions.h"

#include <algorithm>

namespace tarn {

void PositionToRowCol(const std::vector<UString> &Lines, int APos, int &Row, int &Col) {
    long total = 0;
    for (const UString &l : Lines) total += long(l.size()) + 2;
    if (APos >= total) {
        Row = int(Lines.size()) + 1;
        Col = 1;
        return;
    }
    long start = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const long len = long(Lines[i].size());
        if (start <= APos && APos <= start + len + 1) {
            Row = int(i) + 1;
            Col = int(APos - start + 1);
            // Lowered onto the line's last character. An empty line keeps column 1 on purpose:
            // lowering to its length would give column 0, which names no character.
            if (Col > len) Col = int(std::max(len, 1L));
            return;
        }
        start += len + 2;
    }
    // Only a negative offset gets here.
    Row = 1;
    Col = 1;
}

std::vector<UString> SplitTextLines(UStringView text) {
    std::vector<UString> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace tarn
