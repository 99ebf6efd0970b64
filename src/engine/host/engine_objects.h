#pragma once
// The machine that runs a script and the scripter that owns it, as objects scripts can use
// (the system library's Machine and Scripter). Each object stands for its engine object;
// the scripter makes them on first use and frees them, so a script can never free one, and
// a machine object whose machine is gone refuses every member.
#include "engine/host/host_object.h"

#include <span>

namespace tarn {

class TatScripterRegistry;
class TatVirtualMachine;

// Base of the objects that stand for parts of the engine.
class TatEngineObject : public TObject {
    TARN_HOST_CLASS(TatEngineObject, TObject)
protected:
    TatEngineObject() = default;
};

// Registered as "TatVirtualMachine", with the machine's state as read-only properties:
// Scripter, Running, Halted, Paused and the five LastException... values.
class TatMachineObject : public TatEngineObject {
public:
    TatMachineObject(TatScripterRegistry &scripter, TatVirtualMachine &machine)
        : FScripter(&scripter), FMachine(&machine)
    {
    }
    static TClass StaticClass() noexcept;
    TClass ClassType() const noexcept override { return StaticClass(); }
    static std::span<const TatPropInfo> PublishedProperties();

    TatScripterRegistry &Scripter() const { return *FScripter; }
    // The machine, while one of the scripter's scripts still has it.
    TatVirtualMachine &Machine() const;
    // The machine it was made for, whether or not it still exists (compared, never used).
    const TatVirtualMachine *StandsFor() const { return FMachine; }

private:
    TatScripterRegistry *FScripter;
    TatVirtualMachine *FMachine;
};

} // namespace tarn
