#include "engine/host/host_object.h"

#include <unordered_set>

namespace tarn {

namespace {

// One thread runs the engine; the set is touched only by construction and destruction of
// host objects and by scripts handing addresses back.
std::unordered_set<const void *> &liveObjects()
{
    static std::unordered_set<const void *> set;
    return set;
}

} // namespace

std::span<const TatPropInfo> TatHostClass::Published() const
{
    return published_ ? published_() : std::span<const TatPropInfo>();
}

TObject::TObject() { liveObjects().insert(this); }
TObject::TObject(const TObject &) { liveObjects().insert(this); }
TObject::~TObject() { liveObjects().erase(this); }

TClass TObject::StaticClass() noexcept
{
    static const TatHostClass cls(u"TObject", nullptr);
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
