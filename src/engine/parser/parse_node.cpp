#include "engine/parser/parse_node.h"

#include <algorithm>

#include "engine/parser/syntax_parser.h"

namespace tarn {

TNoTerminalNode *TNoTerminalNodes::Add(int NoTermIndex) {
    TatSyntaxParser *parser = FNode->FatSyntaxParser;
    TNoTerminalNode *n = parser->FPool.acquire(parser, NoTermIndex, this);
    FItems.push_back(n);
    return n;
}

int TNoTerminalNodes::IndexOf(int NoTerminalIndex) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FNoTerminalIndex == NoTerminalIndex) return int(i);
    return -1;
}

TNoTerminalNode *TNoTerminalNodes::FindByNoTerminalName(UStringView AName) const {
    const int rule = FNode->FatSyntaxParser->NoTerminals().IndexOf(AName);
    if (rule < 0) return nullptr;
    const int i = IndexOf(rule);
    return i < 0 ? nullptr : FItems[size_t(i)];
}

void TNoTerminalNodes::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    TNoTerminalNode *n = FItems[size_t(i)];
    FItems.erase(FItems.begin() + i);
    FNode->FatSyntaxParser->FPool.release(n);
}

void TNoTerminalNodes::Clear() {
    NodePool &pool = FNode->FatSyntaxParser->FPool;
    for (TNoTerminalNode *n : FItems) pool.release(n);
    FItems.clear();
}

void TNoTerminalNode::SetInputInitialPos(int v) {
    FInputInitialPos = v;
    FInclude = FatSyntaxParser->CurrentInclude();
}

void TNoTerminalNode::SetInputFinalPos(int v) {
    if (FatSyntaxParser->CurrentInclude() != FInclude)
        throw EParserError(u"Invalid included input buffer. Each nodes must begin and end on the same input buffer");
    FInputFinalPos = v;
}

TNoTerminal *TNoTerminalNode::NoTerminal() const {
    TNoTerminals &rules = FatSyntaxParser->NoTerminals();
    if (FNoTerminalIndex < 0 || FNoTerminalIndex >= rules.Count()) return nullptr;
    return rules[FNoTerminalIndex];
}

const UString &TNoTerminalNode::buffer() const {
    return FInclude ? FInclude->InputBuffer() : FatSyntaxParser->Input();
}

UStringView TNoTerminalNode::spanView() const {
    const UString &b = buffer();
    const long from = std::max(long(FInputInitialPos), 1L);
    const long to = std::min(long(FInputFinalPos), long(b.size()));
    if (to < from) return {};
    return UStringView(b).substr(size_t(from - 1), size_t(to - from + 1));
}

UString TNoTerminalNode::InputToken() const { return UString(spanView()); }

UStringView TNoTerminalNode::StrTokenView() const { return withoutComments(nullptr); }

UStringView TNoTerminalNode::TokenTextView(UString &scratch) const { return withoutComments(&scratch); }

UStringView TNoTerminalNode::withoutComments(UString *scratch) const {
    const UStringView token = spanView();
    if (token.empty()) return token;
    const UString &b = buffer();
    const long from = std::max(long(FInputInitialPos), 1L);
    const long to = from + long(token.size()) - 1;
    const TatSyntaxParser &p = *FatSyntaxParser;
    const TSyntaxComments &comments = p.FComments;
    // The parser's table of opening characters, when it is current, rules out most places.
    const bool lookup = p.FCommentsVersion == comments.Version();
    const char16_t delimiter = p.FStringDelimitter;
    bool inString = false; // a doubled delimiter closes and reopens: the same text
    bool cut = false;
    size_t kept = 0; // start of the text not yet copied to scratch
    for (size_t k = 0; k < token.size(); ++k) {
        const char16_t c = token[k];
        if (scratch && c == delimiter) {
            inString = !inString;
            continue;
        }
        if (inString || (lookup && (c < 128 ? !p.FOpenerFirst[c] : !p.FOpenerNonAscii))) continue;
        const long end = comments.EndOfCommentAt(b, from + long(k), to);
        if (end == 0) continue;
        if (!scratch) return token.substr(0, k);
        if (!cut) scratch->clear();
        cut = true;
        scratch->append(token.substr(kept, k - kept));
        kept = size_t(end - from);
        k = kept - 1;
    }
    if (!cut) return token;
    scratch->append(token.substr(std::min(kept, token.size())));
    return *scratch;
}

int TNoTerminalNode::InitialPos() const {
    const TNoTerminalNode *parent = ParentNode();
    return parent ? FInputInitialPos - parent->FInputInitialPos + 1 : FInputInitialPos;
}

void TNoTerminalNode::SetInitialPos(int v) {
    const TNoTerminalNode *parent = ParentNode();
    FInputInitialPos = parent ? v + parent->FInputInitialPos - 1 : v;
}

int TNoTerminalNode::FinalPos() const {
    const TNoTerminalNode *parent = ParentNode();
    return parent ? FInputFinalPos - parent->FInputInitialPos + 1 : FInputFinalPos;
}

void TNoTerminalNode::SetFinalPos(int v) {
    const TNoTerminalNode *parent = ParentNode();
    FInputFinalPos = parent ? v + parent->FInputInitialPos - 1 : v;
}

char16_t TNoTerminalNode::GetInputChar(int i) const {
    const UString &b = buffer();
    const long p = long(FInputInitialPos) + i - 1;
    if (i < 1 || p < 1 || p > long(FInputFinalPos) || p > long(b.size())) return 0;
    return b[size_t(p - 1)];
}

void TNoTerminalNode::ChangeNodeString(const UString &s) {
    TatSyntaxParser &p = *FatSyntaxParser;
    FNodes.Clear();
    const int oldFinal = FInputFinalPos;
    const long from = std::max(long(FInputInitialPos), 1L);
    const long oldLen = std::max(0L, long(FInputFinalPos) - from + 1);
    if (from - 1 > long(p.FInput.size())) return;
    const long cut = std::min(oldLen, long(p.FInput.size()) - (from - 1));
    p.FInput.replace(size_t(from - 1), size_t(cut), s);
    p.useInput();
    const int d = int(long(s.size()) - oldLen);
    if (d != 0) {
        p.shiftNodes(p.FNode, this, oldFinal, d);
        FInputFinalPos += d;
    }
}

} // namespace tarn
