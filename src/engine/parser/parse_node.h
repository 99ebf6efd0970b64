#pragma once
// The parse tree: one node per matched rule occurrence, holding the input span it covers.
// Nodes come from a pool owned by the parser, because matching creates and drops a node
// for every rule reference it tries. A parse makes about one node per character of a dense
// script, so a node is small (32 bytes): its links are node numbers, its child list lies in
// the pool's shared array of numbers, and its parser is found from the block it lies in.
#include "engine/parser/parser_types.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace tarn {

class TNoTerminal;
class TNoTerminalNode;
class NodePool;

// The children of one node, in order.
class TNoTerminalNodes {
public:
    TNoTerminalNodes(const TNoTerminalNodes &) = delete;
    TNoTerminalNodes &operator=(const TNoTerminalNodes &) = delete;

    TNoTerminalNode *Node() const; // the node these are the children of
    // New last child for a rule, carrying the owner's parser.
    TNoTerminalNode *Add(int NoTermIndex);
    int IndexOf(int NoTerminalIndex) const; // first child of that rule, or -1
    // First child whose rule has that name (without case); none when no rule has it.
    TNoTerminalNode *FindByNoTerminalName(UStringView AName) const;
    TNoTerminalNode *GetItem(int i) const; // std::out_of_range outside 0..Count()-1
    TNoTerminalNode *operator[](int i) const;
    int Count() const { return int(FCount); }
    void Delete(int i); // deletes the child's subtree
    void Clear();

private:
    friend class TNoTerminalNode;
    friend class TatSyntaxParser;
    friend class NodePool;
    TNoTerminalNodes() = default; // only inside a node
    NodePool &pool() const;

    std::uint32_t FFirst = 0;    // the list's place in the pool's array of child numbers
    std::uint32_t FCount = 0;
    std::uint32_t FCapacity = 0;
};

class TNoTerminalNode {
public:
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
    TNoTerminalNodes *OwnerNodes() const;
    TNoTerminalNode *ParentNode() const;
    TatSyntaxParser *atSyntaxParser() const;
    TNoTerminal *NoTerminal() const;
    TInclude *Include() const;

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

    TNoTerminalNode() = default; // nodes are made by their parser's pool only
    const UString &buffer() const;
    UStringView spanView() const; // the span's text in its buffer
    // With scratch: TokenTextView. Without: the text before the first comment, blind to
    // string literals (StrTokenView).
    UStringView withoutComments(UString *scratch) const;
    void setInclude(TInclude *include);

    // First, so that the child list's address is the node's (TNoTerminalNodes::Node).
    TNoTerminalNodes FNodes;
    std::uint32_t FParent = 0;  // number of the parent node, 0 for none; next free node while free
    int FNoTerminalIndex = 0;
    int FInputInitialPos = -1;
    int FInputFinalPos = -1;
    std::uint32_t FInclude = 0; // 1 + index of the node's buffer among the parser's includes, 0 for the input
};

// Makes and recycles nodes and their child lists, so a parse after the first allocates
// nothing for the tree. Nodes lie in aligned blocks that start with the parser's address
// and the number of their first node; a node's number is its place in the pool plus 1.
// Free nodes are kept per rule, so a node comes back in the same role with a child list
// already sized for what that rule usually holds.
class NodePool {
public:
    explicit NodePool(TatSyntaxParser *parser) : parser_(parser) {}
    ~NodePool();
    NodePool(const NodePool &) = delete;
    NodePool &operator=(const NodePool &) = delete;

    TNoTerminalNode *acquire(int rule, const TNoTerminalNode *parent);
    // Returns a node and its whole subtree.
    void release(TNoTerminalNode *n);

    TNoTerminalNode *node(std::uint32_t number) const
    {
        const std::uint32_t i = number - 1;
        return blockNodes(blocks_[i / kNodesPerBlock]) + i % kNodesPerBlock;
    }
    static std::uint32_t numberOf(const TNoTerminalNode *n)
    {
        const Block *b = blockOf(n);
        return b->firstNumber + std::uint32_t(n - blockNodes(b));
    }
    static TatSyntaxParser *parserOf(const TNoTerminalNode *n) { return blockOf(n)->parser; }

    // Child lists: the numbers of list l are slots l.FFirst .. l.FFirst + l.FCount - 1.
    std::uint32_t &slot(std::uint32_t i) { return slots_[i]; }
    std::uint32_t slot(std::uint32_t i) const { return slots_[i]; }
    void append(TNoTerminalNodes &list, const TNoTerminalNode *child);
    void freeSlots(TNoTerminalNodes &list);

private:
    struct Block {
        TatSyntaxParser *parser;
        std::uint32_t firstNumber;
    };
    static constexpr std::size_t kBlockBytes = std::size_t(1) << 16;
    static constexpr std::size_t kHeaderBytes = 32;
    static constexpr std::uint32_t kNodesPerBlock =
        std::uint32_t((kBlockBytes - kHeaderBytes) / sizeof(TNoTerminalNode));
    static const Block *blockOf(const TNoTerminalNode *n)
    {
        return reinterpret_cast<const Block *>(reinterpret_cast<std::uintptr_t>(n) & ~(kBlockBytes - 1));
    }
    static TNoTerminalNode *blockNodes(const Block *b)
    {
        return reinterpret_cast<TNoTerminalNode *>(reinterpret_cast<std::uintptr_t>(b) + kHeaderBytes);
    }
    // Capacities of child lists grow by about half; each has its free lists.
    static std::uint32_t capacityClass(std::uint32_t capacity);
    static std::uint32_t classCapacity(std::uint32_t cls);

    TatSyntaxParser *parser_;
    std::vector<Block *> blocks_;
    std::uint32_t made_ = 0;                    // nodes constructed so far
    std::vector<std::uint32_t> freeNodes_;      // per rule: number of the first free node
    std::deque<std::uint32_t> slots_;           // every child list, side by side
    // Per capacity class: 1 + the start of the first free list; a free list's first slot
    // holds the next one the same way (0 ends).
    std::vector<std::uint32_t> freeLists_;
    std::vector<TNoTerminalNode *> work_;       // release's own stack
};

} // namespace tarn
