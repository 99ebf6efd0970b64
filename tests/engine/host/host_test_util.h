#pragma once
// Shared pieces of the host-layer tests: a registry with the script-side operations filled
// in, a small host class hierarchy, and a lambda-to-handler adapter.
#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarn::test {

// The scripter's registry without scripts: no script instances, the scripter's internal class.
class TestRegistry : public TatScripterRegistry {
public:
    explicit TestRegistry(bool initialize = true)
    {
        if (initialize)
            InitializeRegistry();
    }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return InternalClass()->Index(); }
};

class TAnimal : public TObject {
    TARN_HOST_CLASS(TAnimal, TObject)
public:
    int legs = 4;
    std::vector<Variant> items{Variant(std::int32_t(10)), Variant(std::int32_t(20)), Variant(std::int32_t(30))};
};

class TDog : public TAnimal {
    TARN_HOST_CLASS(TDog, TAnimal)
};

class TPuppy : public TDog {
    TARN_HOST_CLASS(TPuppy, TDog)
};

// Wraps a lambda as a host handler (the object must outlive the registrations using it).
struct Handler {
    std::function<void(TatVirtualMachine &)> fn;
    TMachineProc proc()
    {
        return {[](void *o, TatVirtualMachine &m) { static_cast<Handler *>(o)->fn(m); }, this};
    }
};

// The message of an exception of type E raised by f, or "<none>".
template <class E, class F>
std::string messageOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return toUtf8(e.message());
    }
    return "<none>";
}

inline std::vector<std::string> memberNames(const TatMethods &ms)
{
    std::vector<std::string> out;
    for (const auto &m : ms)
        out.push_back(toUtf8(m->Name()));
    return out;
}

inline std::vector<std::string> memberNames(const TatProperties &ps)
{
    std::vector<std::string> out;
    for (const auto &p : ps)
        out.push_back(toUtf8(p->Name()));
    return out;
}

} // namespace tarn::test
