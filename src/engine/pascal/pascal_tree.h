#pragma once
// Small helpers shared by the compiler's files: readers of the parse tree and token text,
// and pointers carried on the compile-time element stacks.
#include "codec/ustring.h"
#include "engine/parser/parse_node.h"
#include "engine/runtime/variant.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace tarn::pascal_tree {

// Blanks and control characters trimmed from both ends.
inline UString Trim(UStringView s)
{
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return UString(s.substr(b, e - b));
}

// A node's text as the matcher read it, trimmed: comments left out, string literals whole
// (a literal may hold "{", "(*" or "//"), characters around a comment joined ("Sh{x}ow").
inline UString TokenOf(const TNoTerminalNode *n)
{
    UString scratch;
    return Trim(n->TokenTextView(scratch));
}

// First child of the node that belongs to the rule, or none.
inline TNoTerminalNode *ChildOf(TNoTerminalNode *n, int rule)
{
    for (int i = 0; i < n->Nodes().Count(); ++i)
        if (n->GetItem(i)->NoTerminalIndex() == rule)
            return n->GetItem(i);
    return nullptr;
}

// Position of the node among its parent's children.
inline int ChildIndex(TNoTerminalNode *n)
{
    TNoTerminalNode *parent = n->ParentNode();
    for (int i = 0; parent && i < parent->Nodes().Count(); ++i)
        if (parent->GetItem(i) == n)
            return i;
    return -1;
}

// A number literal with an optional sign, read without regard to the C locale. False
// when the text is not entirely a number in range.
template <class T>
bool ParseNumber(UStringView text, T &value)
{
    std::string s;
    for (char16_t c : text)
        s.push_back(c < 128 ? char(c) : '?');
    const char *first = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
    const char *last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && first != last;
}

// Instructions, classes and variable infos travel on the element stacks as Int64 values.
inline Variant PointerElement(const void *p)
{
    return Variant(std::int64_t(reinterpret_cast<std::intptr_t>(p)));
}

template <class T>
T *ElementPointer(const Variant &v)
{
    return v.isNull() ? nullptr : reinterpret_cast<T *>(std::intptr_t(v.toInt64()));
}

} // namespace tarn::pascal_tree
