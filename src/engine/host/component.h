#pragma once
// The component base of host objects: a name and an owner that frees what it owns. The
// registry adds components to scripts by name (AddComponent, AddComponents); the scripter
// registers TComponent so that scripts can create components with an owner.
#include "codec/ustring.h"
#include "engine/host/host_object.h"

#include <vector>

namespace tarn {

class TPersistent : public TObject {
    TARN_HOST_CLASS(TPersistent, TObject)
};

class TComponent : public TPersistent {
    TARN_HOST_CLASS(TComponent, TPersistent)
public:
    // Components are constructed with an owner (TComponent.Create(AOwner) in scripts).
    using OwnerClass = TComponent;
    explicit TComponent(TComponent *owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    const UString &Name() const { return FName; }
    void SetName(const UString &name) { FName = name; }
    TComponent *Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent *Components(int i) const { return FComponents[size_t(i)]; }
    // The owned component of that name (ASCII case ignored), or none.
    TComponent *FindComponent(UStringView name) const;

private:
    UString FName;
    TComponent *FOwner;
    std::vector<TComponent *> FComponents; // owned; freed last first
};

} // namespace tarn
