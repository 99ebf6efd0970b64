#pragma once
// The parse tree: one node per matched rule occurrence, holding the input span it covers.
// Nodes come from a pool owned by the parser, because matching creates and drops a node
// for every rule reference it tries.
#include "engine/parser/parser_types.h"

#include <deque>
#include <vector>

namespace tarn {

class TNoTerminal;
class TNoTerminalNode;
class NodePool;

class TNoTerminalNodes {
public:
    explicit TNoTerminalNodes(TNoTerminalNode *owner) : FNode(owner) {}
    TNoTerminalNodes(const TNoTerminalNodes &) = delete;
    TNoTerminalNodes &operator=(const TNoTerminalNodes &) = delete;

    TNoTerminalNode *Node() const { return FNode; }
    // New last child for a rule, carrying the owner's parser.
    TNoTerminalNode *Add(int NoTermIndex);
    int IndexOf(int NoTerminalIndex) const; // first child of that rule, or -1
    // First child whose rule has that name (without case); none when no rule has it.
    TNoTerminalNode *FindByNoTerminalName(UStringView AName) const;
    TNoTerminalNode *GetItem(int i) const { return FItems.at(size_t(i)); }
    TNoTerminalNode *operator[](int i) const { return FItems[size_t(i)]; }
    int Count() const { return int(FItems.size()); }
    void Delete(int i); // deletes the child's subtree
    void Clear();

private:
    friend class TNoTerminalNode;
    friend class TatSyntaxParser;
    friend class NodePool;
    TNoTerminalNode *FNode;
    std::vector<TNoTerminalNode *> FItems;
};

class TNoTerminalNode {
    struct PoolKey {
        explicit PoolKey() = default;
    };

public:
    // Nodes are made by their parser's pool only.
    explicit TNoTerminalNode(PoolKey) : FNodes(this) {}
    TNoTerminalNode(const TNoTerminalNode &) = delete;
    TNoTerminalNode &operator=(const TNoTerminalNode &) = delete;

    int NoTerminalIndex() const { return FNoTerminalIndex; }
    void SetNoTerminalIndex(int v) { FNoTerminalIndex = v; }
    int InputInitialPos() const { return FInputInitialPos; }
    // Also records the buffer the parser reads now as the node's buffer.
    void SetInputInitialPos(int v);
    int InputFinalPos() const { return FInputFinalPos; }
    // A node must end in the buffer it began in.
    void SetInputFinalPos(int v);
    TNoTerminalNodes &Nodes() { return FNodes; }
    const TNoTerminalNodes &Nodes() const { return FNodes; }
    TNoTerminalNodes *OwnerNodes() const { return FOwnerNodes; }
    TNoTerminalNode *ParentNode() const { return FOwnerNodes ? FOwnerNodes->FNode : nullptr; }
    TatSyntaxParser *atSyntaxParser() const { return FatSyntaxParser; }
    TNoTerminal *NoTerminal() const;
    TInclude *Include() const { return FInclude; }

    UString InputToken() const;
    // InputToken cut before the first place a comment opens.
    UString StrToken() const { return UString(StrTokenView()); }
    // The same without a copy; valid until the input changes.
    UStringView StrTokenView() const;
    // InputToken with every comment left out, and string literals (by the parser's
    // delimiter) kept whole, comment openers included: the text the matcher read.
    UString TokenText() const {
        UString scratch;
        return UString(TokenTextView(scratch));
    }
    // The same, a view of the input when the span holds no comment (the usual case), else
    // of scratch; valid until the input or scratch changes.
    UStringView TokenTextView(UString &scratch) const;

    // Span relative to the parent node (absolute for the root).
    int InitialPos() const;
    void SetInitialPos(int v);
    int FinalPos() const;
    void SetFinalPos(int v);
    int TokenLenght() const { return FInputFinalPos - FInputInitialPos + 1; }
    void SetTokenLenght(int v) { FInputFinalPos = FInputInitialPos + v - 1; }

    TNoTerminalNode *GetItem(int i) const { return FNodes.GetItem(i); }
    char16_t GetInputChar(int i) const; // 1-based within the span
    // Drops the children and replaces the span's text, shifting every other node.
    void ChangeNodeString(const UString &s);

private:
    friend class NodePool;
    friend class TNoTerminalNodes;
    friend class TatSyntaxParser;

    const UString &buffer() const;
    UStringView spanView() const; // the span's text in its buffer
    // With scratch: TokenTextView. Without: the text before the first comment, blind to
    // string literals (StrTokenView).
    UStringView withoutComments(UString *scratch) const;

    int FNoTerminalIndex = 0;
    int FInputInitialPos = -1;
    int FInputFinalPos = -1;
    TNoTerminalNodes FNodes;
    TatSyntaxParser *FatSyntaxParser = nullptr;
    TInclude *FInclude = nullptr;
    TNoTerminalNodes *FOwnerNodes = nullptr;
};

// Recycles nodes with their child vectors, so a parse after the first allocates nothing
// for the tree. Free nodes are kept per rule: a node comes back in the same role, with a
// child vector already sized for what that rule usually holds.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool &) = delete;
    NodePool &operator=(const NodePool &) = delete;

    TNoTerminalNode *acquire(TatSyntaxParser *parser, int rule, TNoTerminalNodes *owner) {
        TNoTerminalNode *n;
        std::vector<TNoTerminalNode *> *list = rule >= 0 && size_t(rule) < free_.size() ? &free_[size_t(rule)] : nullptr;
        if (list && !list->empty()) {
            n = list->back();
            list->pop_back();
        } else {
            n = &store_.emplace_back(TNoTerminalNode::PoolKey());
            n->FNodes.FItems.reserve(4);
        }
        n->FNoTerminalIndex = rule;
        n->FInputInitialPos = -1;
        n->FInputFinalPos = -1;
        n->FatSyntaxParser = parser;
        n->FInclude = nullptr;
        n->FOwnerNodes = owner;
        return n;
    }
    // Returns a node and its whole subtree.
    void release(TNoTerminalNode *n) {
        for (TNoTerminalNode *c : n->FNodes.FItems) release(c);
        n->FNodes.FItems.clear();
        n->FOwnerNodes = nullptr;
        const int rule = n->FNoTerminalIndex;
        if (rule < 0) return; // kept in the store, never reused
        if (size_t(rule) >= free_.size()) free_.resize(size_t(rule) + 1);
        free_[size_t(rule)].push_back(n);
    }

private:
    std::deque<TNoTerminalNode> store_;
    std::vector<std::vector<TNoTerminalNode *>> free_;
};

} // namespace tarn
