/*
 * Keeps a process-wide set of live TObject addresses, filled by constructors and emptied by the
 * destructor, so that addresses scripts hand back can be checked with FromAddress. A second map
 * lists watchers per object address; the destructor tells each of them once and drops the entry.
 * The root class reference is a static TatHostClass built on first use.
 */
#include "engine/host/host_object.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarn {

namespace {

// One thread runs the engine; the set is touched only by construction and destruction of
// host objects and by scripts handing addresses back.
std::unordered_set<const void *> &liveObjects()
{
    static std::unordered_set<const void *> set;
    return set;
}

using Watchers = std::unordered_map<const void *, std::vector<TFreeNotification *>>;
Watchers &freeWatchers()
{
    static Watchers map;
    return map;
}

} // namespace

std::span<const TatPropInfo> TatHostClass::Published() const
{
    return published_ ? published_() : std::span<const TatPropInfo>();
}

TObject::TObject() { liveObjects().insert(this); }
// A copy is a new object at its own address, so it registers too; the copy assignment in the
// header leaves registration alone.
TObject::TObject(const TObject &) { liveObjects().insert(this); }
TObject::~TObject()
{
    // Erased before any watcher is told, so a watcher that calls FromAddress on this address
    // already gets nullptr.
    liveObjects().erase(this);
    Watchers &watchers = freeWatchers();
    if (watchers.empty())
        return;
    auto it = watchers.find(this);
    if (it == watchers.end())
        return;
    // A watcher told may stop watching other objects; the list is taken out first.
    std::vector<TFreeNotification *> told = std::move(it->second);
    watchers.erase(it);
    for (TFreeNotification *w : told)
        w->FreeNotify(this);
}

void TObject::AddFreeNotification(const TObject *object, TFreeNotification *watcher)
{
    if (!object || !watcher)
        return;
    auto &list = freeWatchers()[object];
    // Adding the same watcher twice for one object keeps a single entry, so it is told only once.
    if (std::find(list.begin(), list.end(), watcher) == list.end())
        list.push_back(watcher);
}

void TObject::RemoveFreeNotification(const void *address, TFreeNotification *watcher) noexcept
{
    Watchers &watchers = freeWatchers();
    auto it = watchers.find(address);
    if (it == watchers.end())
        return;
    auto &list = it->second;
    list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
    // An emptied list is erased so that the map shrinks back and the destructor's empty() shortcut
    // can apply again.
    if (list.empty())
        watchers.erase(it);
}

TClass TObject::StaticClass() noexcept
{
    static const TatHostClass cls(u"TObject", nullptr, nullptr, HostClassFactory<TObject>());
    return &cls;
}

TObject *TObject::FromAddress(const void *address) noexcept
{
    if (!address)
        return nullptr;
    auto &set = liveObjects();
    auto it = set.find(address);
    return it == set.end() ? nullptr : static_cast<TObject *>(const_cast<void *>(*it));
}

} // namespace tarn
