// Fuzzes the compiled-code loader: any input must either load or fail with EatInternalError;
// whatever loads is then solved and run under a step budget. Anything else - a crash, a
// sanitizer report, another exception escaping the load - is a finding.
#include "engine/runtime/console_machine.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "fuzz_registry.h"

#include <cstdint>
#include <sstream>

using namespace tarn;

namespace {

struct Budget : Exception {
    Budget() : Exception(u"budget") {}
};

// Hostile code can double a string per step; keep what one run may build small.
bool tooBig(TatVirtualMachine &m)
{
    if (m.StackTop() <= 0 || m.StackTop() > TatVirtualMachine::kStackSize)
        return false;
    const Variant &v = m.StackSlot(m.StackTop() - 1).deref();
    if (v.isString())
        return v.rawString().size() > (1u << 16);
    if (v.isArray())
        return v.arrayElementCount() > (1u << 16);
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::FuzzRegistry registry;
    static std::ostringstream out;
    static std::istringstream in;
    out.str({});
    TatScript script(&registry, TatConsoleMachine::Factory(out, in));
    try {
        script.LoadCodeFromStream(data, size);
    } catch (const EatInternalError &) {
        return 0;
    }
    // Saving what was loaded must give a stream that loads again.
    TBytes again;
    script.SaveCodeToStream(again);

    TatVirtualMachine &vm = *script.VirtualMachine();
    int steps = 0;
    vm.OnExecHook = [&steps](TatVirtualMachine &m) {
        if (++steps > 5000 || tooBig(m))
            throw Budget();
    };
    vm.SetCallExecHookEvent(true);
    try {
        vm.Execute();
    } catch (const Exception &) {
        // Runtime errors, the budget and refused code are all fine here.
    }
    TatScript reloaded(&registry, TatConsoleMachine::Factory(out, in));
    reloaded.LoadCodeFromStream(again);
    return 0;
}
