#pragma once
// Comment styles the parser skips between any two characters of the input.
#include "codec/ustring.h"

#include <memory>
#include <vector>

namespace tarn {

class TSyntaxComments;

class TSyntaxComment {
public:
    TSyntaxComment(TSyntaxComments *collection, UString open, UString close)
        : FOpenString(std::move(open)), FCloseString(std::move(close)), FCollection(collection) {}

    const UString &OpenString() const { return FOpenString; }
    const UString &CloseString() const { return FCloseString; }
    // A comment opens only at the start of the input or after one of these characters;
    // empty means anywhere.
    const UString &PriorDelims() const { return FPriorDelims; }
    void SetOpenString(UString s);
    void SetCloseString(UString s);
    void SetPriorDelims(UString s);
    TSyntaxComments *Collection() const { return FCollection; }
    int Index() const;

private:
    UString FOpenString;
    UString FCloseString;
    UString FPriorDelims;
    TSyntaxComments *FCollection;
};

class TSyntaxComments {
public:
    TSyntaxComment *Add(UString AOpenString, UString ACloseString) {
        FItems.push_back(std::make_unique<TSyntaxComment>(this, std::move(AOpenString), std::move(ACloseString)));
        ++FVersion;
        return FItems.back().get();
    }
    void Clear() { FItems.clear(); ++FVersion; }
    void Delete(int i) {
        if (i >= 0 && i < Count()) {
            FItems.erase(FItems.begin() + i);
            ++FVersion;
        }
    }
    int Count() const { return int(FItems.size()); }
    TSyntaxComment *GetItem(int i) const { return FItems.at(size_t(i)).get(); }
    int IndexOf(const TSyntaxComment *c) const {
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)].get() == c) return i;
        return -1;
    }
    // First position after a comment that opens at pos (1-based) in text, or 0 when none
    // opens there: the first style whose opener matches without case and whose prior
    // delimiters allow it; a comment without its close runs to limit.
    long EndOfCommentAt(UStringView text, long pos, long limit) const;
    // Bumped on every change so the parser knows when to rebuild its opener lookup.
    unsigned Version() const { return FVersion; }
    void Touch() { ++FVersion; }

private:
    std::vector<std::unique_ptr<TSyntaxComment>> FItems;
    unsigned FVersion = 0;
};

inline long TSyntaxComments::EndOfCommentAt(UStringView text, long pos, long limit) const {
    for (const auto &style : FItems) {
        const UString &open = style->OpenString();
        if (open.empty() || pos < 1 || pos - 1 + long(open.size()) > long(text.size())) continue;
        bool match = true;
        for (size_t j = 0; j < open.size() && match; ++j)
            match = asciiUpper(text[size_t(pos - 1) + j]) == asciiUpper(open[j]);
        if (!match) continue;
        const UString &prior = style->PriorDelims();
        if (!prior.empty() && pos != 1 && prior.find(text[size_t(pos - 2)]) == UString::npos) continue;
        const UString &close = style->CloseString();
        for (long q = pos + long(open.size()); q + long(close.size()) - 1 <= limit; ++q) {
            bool closes = true;
            for (size_t j = 0; j < close.size() && closes; ++j)
                closes = asciiUpper(text[size_t(q - 1) + j]) == asciiUpper(close[j]);
            if (closes) return q + long(close.size());
        }
        return limit + 1;
    }
    return 0;
}

inline int TSyntaxComment::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }
inline void TSyntaxComment::SetOpenString(UString s) { FOpenString = std::move(s); if (FCollection) FCollection->Touch(); }
inline void TSyntaxComment::SetCloseString(UString s) { FCloseString = std::move(s); if (FCollection) FCollection->Touch(); }
inline void TSyntaxComment::SetPriorDelims(UString s) { FPriorDelims = std::move(s); if (FCollection) FCollection->Touch(); }

} // namespace tarn
