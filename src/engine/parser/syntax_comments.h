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
    // Bumped on every change so the parser knows when to rebuild its opener lookup.
    unsigned Version() const { return FVersion; }
    void Touch() { ++FVersion; }

private:
    std::vector<std::unique_ptr<TSyntaxComment>> FItems;
    unsigned FVersion = 0;
};

inline int TSyntaxComment::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }
inline void TSyntaxComment::SetOpenString(UString s) { FOpenString = std::move(s); if (FCollection) FCollection->Touch(); }
inline void TSyntaxComment::SetCloseString(UString s) { FCloseString = std::move(s); if (FCollection) FCollection->Touch(); }
inline void TSyntaxComment::SetPriorDelims(UString s) { FPriorDelims = std::move(s); if (FCollection) FCollection->Touch(); }

} // namespace tarn
