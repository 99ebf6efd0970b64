#include "engine/parser/parse_node.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "engine/parser/syntax_parser.h"

namespace tarn {

// A child list finds its node from its own address.
static_assert(std::is_standard_layout_v<TNoTerminalNode>);

// ---- child lists -----------------------------------------------------------------------------

TNoTerminalNode *TNoTerminalNodes::Node() const {
    // The list is the node's first member.
    return reinterpret_cast<TNoTerminalNode *>(const_cast<TNoTerminalNodes *>(this));
}

NodePool &TNoTerminalNodes::pool() const { return NodePool::parserOf(Node())->FPool; }

TNoTerminalNode *TNoTerminalNodes::Add(int NoTermIndex) {
    NodePool &p = pool();
    TNoTerminalNode *n = p.acquire(NoTermIndex, Node());
    p.append(*this, n);
    return n;
}

TNoTerminalNode *TNoTerminalNodes::operator[](int i) const {
    const NodePool &p = pool();
    return p.node(p.slot(FFirst + std::uint32_t(i)));
}

TNoTerminalNode *TNoTerminalNodes::GetItem(int i) const {
    if (i < 0 || std::uint32_t(i) >= FCount) throw std::out_of_range("TNoTerminalNodes::GetItem");
    return (*this)[i];
}

int TNoTerminalNodes::IndexOf(int NoTerminalIndex) const {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->FNoTerminalIndex == NoTerminalIndex) return i;
    return -1;
}

TNoTerminalNode *TNoTerminalNodes::FindByNoTerminalName(UStringView AName) const {
    const int rule = NodePool::parserOf(Node())->NoTerminals().IndexOf(AName);
    if (rule < 0) return nullptr;
    const int i = IndexOf(rule);
    return i < 0 ? nullptr : (*this)[i];
}

void TNoTerminalNodes::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    NodePool &p = pool();
    TNoTerminalNode *n = (*this)[i];
    for (std::uint32_t k = FFirst + std::uint32_t(i); k + 1 < FFirst + FCount; ++k) p.slot(k) = p.slot(k + 1);
    --FCount;
    p.release(n);
}

void TNoTerminalNodes::Clear() {
    NodePool &p = pool();
    while (FCount > 0) {
        TNoTerminalNode *n = (*this)[int(FCount) - 1];
        --FCount;
        p.release(n);
    }
}

// ---- nodes -----------------------------------------------------------------------------------

TatSyntaxParser *TNoTerminalNode::atSyntaxParser() const { return NodePool::parserOf(this); }

TNoTerminalNode *TNoTerminalNode::ParentNode() const {
    return FParent ? NodePool::parserOf(this)->FPool.node(FParent) : nullptr;
}

TNoTerminalNodes *TNoTerminalNode::OwnerNodes() const {
    TNoTerminalNode *parent = ParentNode();
    return parent ? &parent->FNodes : nullptr;
}

TInclude *TNoTerminalNode::Include() const {
    return FInclude ? NodePool::parserOf(this)->FIncludes.GetItems(int(FInclude) - 1) : nullptr;
}

void TNoTerminalNode::setInclude(TInclude *include) {
    FInclude = 0;
    if (!include) return;
    const TIncludes &all = NodePool::parserOf(this)->FIncludes;
    for (int i = 0; i < all.Count(); ++i)
        if (all.GetItems(i) == include) FInclude = std::uint32_t(i) + 1;
}

void TNoTerminalNode::SetInputInitialPos(int v) {
    FInputInitialPos = v;
    setInclude(atSyntaxParser()->CurrentInclude());
}

void TNoTerminalNode::SetInputFinalPos(int v) {
    if (atSyntaxParser()->CurrentInclude() != Include())
        throw EParserError(u"Invalid included input buffer. Each nodes must begin and end on the same input buffer");
    FInputFinalPos = v;
}

TNoTerminal *TNoTerminalNode::NoTerminal() const {
    TNoTerminals &rules = atSyntaxParser()->NoTerminals();
    if (FNoTerminalIndex < 0 || FNoTerminalIndex >= rules.Count()) return nullptr;
    return rules[FNoTerminalIndex];
}

const UString &TNoTerminalNode::buffer() const {
    TInclude *include = Include();
    return include ? include->InputBuffer() : atSyntaxParser()->Input();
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
    const TatSyntaxParser &p = *atSyntaxParser();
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
    TatSyntaxParser &p = *atSyntaxParser();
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

// ---- the pool --------------------------------------------------------------------------------

NodePool::~NodePool() {
    for (Block *b : blocks_) std::free(b);
}

TNoTerminalNode *NodePool::acquire(int rule, const TNoTerminalNode *parent) {
    TNoTerminalNode *n;
    std::uint32_t *free = rule >= 0 && std::size_t(rule) < freeNodes_.size() ? &freeNodes_[std::size_t(rule)] : nullptr;
    if (free && *free) {
        n = node(*free);
        *free = n->FParent;
    } else {
        if (made_ % kNodesPerBlock == 0) {
            void *memory = std::aligned_alloc(kBlockBytes, kBlockBytes);
            if (!memory) throw std::bad_alloc();
            blocks_.push_back(new (memory) Block{parser_, made_ + 1});
        }
        n = new (blockNodes(blocks_.back()) + made_ % kNodesPerBlock) TNoTerminalNode();
        ++made_;
    }
    n->FParent = parent ? numberOf(parent) : 0;
    n->FNoTerminalIndex = rule;
    n->FInputInitialPos = -1;
    n->FInputFinalPos = -1;
    n->FInclude = 0;
    return n;
}

void NodePool::release(TNoTerminalNode *top) {
    // Without recursion: the tree is as deep as the input nests.
    work_.push_back(top);
    while (!work_.empty()) {
        TNoTerminalNode *n = work_.back();
        work_.pop_back();
        for (std::uint32_t i = 0; i < n->FNodes.FCount; ++i) work_.push_back(node(slot(n->FNodes.FFirst + i)));
        n->FNodes.FCount = 0;
        const int rule = n->FNoTerminalIndex;
        if (rule < 0) {
            freeSlots(n->FNodes); // kept in its block, never reused
            n->FParent = 0;
            continue;
        }
        if (std::size_t(rule) >= freeNodes_.size()) freeNodes_.resize(std::size_t(rule) + 1, 0);
        n->FParent = freeNodes_[std::size_t(rule)];
        freeNodes_[std::size_t(rule)] = numberOf(n);
    }
}

std::uint32_t NodePool::capacityClass(std::uint32_t capacity) {
    std::uint32_t cls = 0;
    while (classCapacity(cls) < capacity) ++cls;
    return cls;
}

std::uint32_t NodePool::classCapacity(std::uint32_t cls) {
    // 1, 2, 3, 4, 6, 9, 13, 19, ... : a list wastes about a fifth of its slots on average.
    std::uint32_t c = 1;
    for (std::uint32_t i = 0; i < cls; ++i) c = c < 4 ? c + 1 : c + c / 2;
    return c;
}

void NodePool::append(TNoTerminalNodes &list, const TNoTerminalNode *child) {
    if (list.FCount == list.FCapacity) {
        const std::uint32_t cls = list.FCapacity ? capacityClass(list.FCapacity) + 1 : 0;
        const std::uint32_t capacity = classCapacity(cls);
        std::uint32_t first;
        if (cls < freeLists_.size() && freeLists_[cls]) {
            first = freeLists_[cls] - 1;
            freeLists_[cls] = slot(first);
        } else {
            first = std::uint32_t(slots_.size());
            slots_.resize(slots_.size() + capacity);
        }
        const std::uint32_t count = list.FCount;
        for (std::uint32_t i = 0; i < count; ++i) slot(first + i) = slot(list.FFirst + i);
        freeSlots(list);
        list.FFirst = first;
        list.FCount = count;
        list.FCapacity = capacity;
    }
    slot(list.FFirst + list.FCount) = numberOf(child);
    ++list.FCount;
}

void NodePool::freeSlots(TNoTerminalNodes &list) {
    if (list.FCapacity == 0) return;
    const std::uint32_t cls = capacityClass(list.FCapacity);
    if (cls >= freeLists_.size()) freeLists_.resize(cls + 1, 0);
    slot(list.FFirst) = freeLists_[cls];
    freeLists_[cls] = list.FFirst + 1;
    list.FCapacity = 0;
    list.FCount = 0;
}

} // namespace tarn
