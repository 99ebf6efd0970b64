/*
 * Keeps named text buffers for splicing into the parser input, each with an info pointer and a
 * back pointer to the collection that made it, and records what an outer input held when it was
 * suspended: its include, position, maximum position and buffer.
 */
#pragma once
// Buffers a comment handler may splice into the input, and the stack of outer inputs
// suspended while one is read.
#include "codec/ustring.h"

#include <memory>
#include <vector>

namespace tarn {

class TIncludes;

class TInclude {
public:
    TInclude(TIncludes *collection, UString name, void *info, UString buffer)
        : FName(std::move(name)), FInfoObject(info), FInputBuffer(std::move(buffer)), FCollection(collection) {}
    const UString &Name() const { return FName; }
    void *InfoObject() const { return FInfoObject; } // not owned
    const UString &InputBuffer() const { return FInputBuffer; }
    void SetName(UString s) { FName = std::move(s); }
    void SetInfoObject(void *o) { FInfoObject = o; }
    void SetInputBuffer(UString s) { FInputBuffer = std::move(s); }
    TIncludes *Collection() const { return FCollection; }

private:
    UString FName;
    void *FInfoObject;
    UString FInputBuffer;
    TIncludes *FCollection;
};

class TIncludes {
public:
    // Each include is held through a unique pointer, so returned pointers stay valid as more are
    // added, until Clear.
    TInclude *Add(UString name = {}, void *info = nullptr, UString buffer = {}) {
        FItems.push_back(std::make_unique<TInclude>(this, std::move(name), info, std::move(buffer)));
        return FItems.back().get();
    }
    int IndexOf(UStringView AName) const;
    TInclude *FindByName(UStringView AName) const {
        int i = IndexOf(AName);
        // A negative index from IndexOf becomes nullptr.
        return i < 0 ? nullptr : FItems[size_t(i)].get();
    }
    // Uses at(), so an index outside 0 to Count()-1 throws std::out_of_range.
    TInclude *GetItems(int i) const { return FItems.at(size_t(i)).get(); }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TInclude>> FItems;
};

struct TSavedInput {
    TInclude *FSavedInclude = nullptr;
    int FSavedInputPosition = 0;
    int FSavedMaxInputPosition = 0;
    UString FSavedInputBuffer;
};

using TSavedInputs = std::vector<TSavedInput>; // used as a stack

} // namespace tarn
