#include "engine/runtime/scripts.h"

#include "engine/runtime/script_info.h"

namespace tarn {

TatScript &TatScripts::Add()
{
    std::unique_ptr<TatScript> s = FFactory ? FFactory(FScripter) : std::make_unique<TatScript>(FScripter);
    FItems.push_back(std::move(s));
    return *FItems.back();
}

int TatScripts::IndexOf(const TatScript *s) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == s)
            return i;
    return -1;
}

void TatScripts::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    // Destroyed once out of the list: its destruction may walk the list (unregistering its
    // libraries clears the other scripts, freeing its watch scripts), which must not meet a
    // slot in mid-move.
    std::unique_ptr<TatScript> gone = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
}

void TatScripts::Clear()
{
    std::vector<std::unique_ptr<TatScript>> gone = std::move(FItems);
    FItems.clear();
}

TatScript *TatScripts::FindByUnitName(UStringView name) const
{
    for (const auto &s : FItems)
        if (SameText(s->UnitName(), name))
            return s.get();
    return nullptr;
}

} // namespace tarn
