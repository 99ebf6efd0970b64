#pragma once
// The root of host objects that scripts can see, and the class references that identify
// their classes. A script holds an object as an integer with its address and a class as the
// address of its registry entry; the registry needs, for any such object, its class and that
// class's ancestors, which C++ does not offer at run time. Every script-visible host class
// therefore derives from TObject and declares its class reference with TARN_HOST_CLASS.
#include "codec/ustring.h"

#include <span>
#include <type_traits>

namespace tarn {

class TObject;
struct TatPropInfo; // a published property (class_members.h)

// A host class reference: name, parent, and (for classes scripts may construct) a factory.
// Instances are static and live for the whole program, so pointers to them are identities.
class TatHostClass {
public:
    // C++ has no virtual constructors: a class that scripts may construct carries factories,
    // captured when its class reference is declared (TARN_HOST_CLASS).
    using Factory = TObject *(*)();
    // Constructs with an owner (components); the owner has been checked to be of the
    // class's owner type, or is none.
    using OwnedFactory = TObject *(*)(TObject *owner);

    // published: the class's own published properties (ancestors publish theirs).
    constexpr TatHostClass(const char16_t *name, const TatHostClass *parent,
                           std::span<const TatPropInfo> (*published)() = nullptr, Factory create = nullptr,
                           OwnedFactory createOwned = nullptr) noexcept
        : name_(name), parent_(parent), published_(published), create_(create), createOwned_(createOwned)
    {
    }
    TatHostClass(const TatHostClass &) = delete;
    TatHostClass &operator=(const TatHostClass &) = delete;

    UString ClassName() const { return UString(name_); }
    const TatHostClass *ClassParent() const noexcept { return parent_; }
    std::span<const TatPropInfo> Published() const;
    // A new instance by the class's plain (default) constructor; none when it has none.
    Factory BasicConstructor() const noexcept { return create_; }
    // A new instance by the class's owner constructor; none when it has none.
    OwnedFactory OwnerConstructor() const noexcept { return createOwned_; }
    // True for this class and every class derived from it.
    bool InheritsFrom(const TatHostClass *ancestor) const noexcept
    {
        for (const TatHostClass *c = this; c; c = c->parent_)
            if (c == ancestor)
                return true;
        return false;
    }

private:
    const char16_t *name_;
    const TatHostClass *parent_;
    std::span<const TatPropInfo> (*published_)();
    Factory create_;
    OwnedFactory createOwned_;
};

// The factories of a class, as far as its constructors allow. A class names the type of its
// owner with `using OwnerClass = ...;` (TComponent does, for all components).
template <class T>
constexpr TatHostClass::Factory HostClassFactory() noexcept
{
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        return []() -> TObject * { return new T(); };
    else
        return nullptr;
}

template <class T>
constexpr TatHostClass::OwnedFactory HostClassOwnedFactory() noexcept
{
    if constexpr (requires { typename T::OwnerClass; }) {
        using Owner = typename T::OwnerClass;
        if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, Owner *>)
            return [](TObject *owner) -> TObject * { return new T(dynamic_cast<Owner *>(owner)); };
        else
            return nullptr;
    } else {
        return nullptr;
    }
}

// The class-of type: a pointer to a host class reference.
using TClass = const TatHostClass *;

// Declares the class reference of a TObject descendant. Use inside the class body:
//   class TFoo : public TObject { TARN_HOST_CLASS(TFoo, TObject) ... };
// The body of StaticClass sees the complete class, so the factories follow its constructors.
#define TARN_HOST_CLASS(Self, Parent)                                                                 \
public:                                                                                               \
    static ::tarn::TClass StaticClass() noexcept                                                     \
    {                                                                                                 \
        static const ::tarn::TatHostClass cls(u## #Self, Parent::StaticClass(), nullptr,             \
                                              ::tarn::HostClassFactory<Self>(),                      \
                                              ::tarn::HostClassOwnedFactory<Self>());                \
        return &cls;                                                                                  \
    }                                                                                                 \
    ::tarn::TClass ClassType() const noexcept override { return StaticClass(); }                     \
                                                                                                      \
private:

// The same for a class with published properties: the class defines
//   static std::span<const TatPropInfo> PublishedProperties();
// and registering the class imports them (TatClasses::DefineClass).
#define TARN_HOST_CLASS_PUBLISHED(Self, Parent)                                                       \
public:                                                                                               \
    static ::tarn::TClass StaticClass() noexcept                                                     \
    {                                                                                                 \
        static const ::tarn::TatHostClass cls(u## #Self, Parent::StaticClass(), &Self::PublishedProperties, \
                                              ::tarn::HostClassFactory<Self>(),                      \
                                              ::tarn::HostClassOwnedFactory<Self>());                \
        return &cls;                                                                                  \
    }                                                                                                 \
    ::tarn::TClass ClassType() const noexcept override { return StaticClass(); }                     \
                                                                                                      \
private:

// Told when a watched host object is destroyed. It is told from ~TObject, when the derived
// parts are already gone: the object may only be forgotten, never used.
class TFreeNotification {
public:
    virtual void FreeNotify(const TObject *object) = 0;

protected:
    ~TFreeNotification() = default;
};

// Root of host objects. Live objects are known by address, so an integer that a script
// made up can be refused instead of being dereferenced.
class TObject {
public:
    TObject();
    TObject(const TObject &);
    TObject &operator=(const TObject &) { return *this; }
    virtual ~TObject();

    static TClass StaticClass() noexcept;
    virtual TClass ClassType() const noexcept { return StaticClass(); }
    UString ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(TClass c) const noexcept { return ClassType()->InheritsFrom(c); }

    // The live object at this address, or nullptr for 0 and for any address that is not a
    // live TObject. Addresses always travel as the TObject base address (see AddressOf).
    static TObject *FromAddress(const void *address) noexcept;
    static const void *AddressOf(const TObject *o) noexcept { return o; }

    // Watching destruction (event bindings forget instances that go away). Removing is by
    // address, so a watcher can stop watching an object that may already be gone.
    static void AddFreeNotification(const TObject *object, TFreeNotification *watcher);
    static void RemoveFreeNotification(const void *address, TFreeNotification *watcher) noexcept;
};

} // namespace tarn
