#pragma once
// TatScripts: the scripts of one scripter, in order. The scripter decides what a new script
// is (its language class and its machine class) through the factory.
#include "codec/ustring.h"
#include "engine/runtime/script.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarn {

class TatScripts {
public:
    // Makes a new script for the scripter; when empty, a plain TatScript without machine.
    using ScriptFactory = std::function<std::unique_ptr<TatScript>(TatScripterLink *)>;

    explicit TatScripts(TatScripterLink *scripter = nullptr, ScriptFactory factory = {})
        : FScripter(scripter), FFactory(std::move(factory))
    {
    }
    TatScripts(const TatScripts &) = delete;
    TatScripts &operator=(const TatScripts &) = delete;

    TatScripterLink *Scripter() const { return FScripter; }
    void SetFactory(ScriptFactory factory) { FFactory = std::move(factory); }

    TatScript &Add();
    int Count() const { return int(FItems.size()); }
    TatScript *GetItem(int i) const { return (i >= 0 && i < Count()) ? FItems[size_t(i)].get() : nullptr; }
    TatScript &operator[](int i) const { return *FItems[size_t(i)]; }
    int IndexOf(const TatScript *s) const;
    void Delete(int i);
    void Clear();
    // Case-insensitive; none when no script has that unit name.
    TatScript *FindByUnitName(UStringView name) const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TatScripterLink *FScripter;
    ScriptFactory FFactory;
    std::vector<std::unique_ptr<TatScript>> FItems;
};

} // namespace tarn
