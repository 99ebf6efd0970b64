#pragma once
// Small helpers for driving the parser with tiny grammars.
#include "engine/parser/syntax_parser.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tarn::test {

inline void loadGrammar(TatSyntaxParser &p, std::initializer_list<const char16_t *> rules) {
    std::vector<UString> lines;
    for (const char16_t *r : rules) lines.emplace_back(r);
    p.SetGrammar(std::move(lines));
}

// The parser reads its input as lines, each followed by CR LF: "ab" becomes "ab\r\n".
// A positive target makes that position the end of input, to reach the end mid-line.
inline TParsingResults parseLines(TatSyntaxParser &p, std::vector<UString> lines, int target = 0) {
    p.SetStrings(std::move(lines));
    p.SetTargetPos(target);
    TParsingResults r;
    p.CheckLanguage(r);
    return r;
}

inline TParsingResults parseLine(TatSyntaxParser &p, UString line, int target = 0) {
    return parseLines(p, {std::move(line)}, target);
}

inline std::string resultName(TSyntaxResult r) {
    static const char *const names[] = {"srNotDefined", "srCorrect", "srIncomplete", "srOverFlow", "srIncorrect"};
    return names[r];
}

} // namespace tarn::test
