#include "engine/host/component.h"

#include "engine/runtime/script_info.h"

#include <algorithm>

namespace tarn {

TComponent::TComponent(TComponent *owner) : FOwner(owner)
{
    if (owner)
        owner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    // Owned components go first, last created first; each leaves this list on its way out.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner) {
        auto &siblings = FOwner->FComponents;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TComponent *TComponent::FindComponent(UStringView name) const
{
    for (TComponent *c : FComponents)
        if (!name.empty() && SameText(c->FName, name))
            return c;
    return nullptr;
}

} // namespace tarn
