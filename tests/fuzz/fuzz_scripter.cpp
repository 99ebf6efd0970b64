#include "fuzz_scripter.h"

#include "cli/headless_machine.h"
#include "cli/runner_libraries.h"
#include "engine/host/class_members.h"
#include "engine/host/classes.h"
#include "engine/host/scripter.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/value_limits.h"
#include "scripting/script_host_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace tarn::fuzz {

namespace {

// Instructions one input may run, over all its machines (interpreted text included).
constexpr long kStepBudget = 20000;
// Texts and arrays one input may build: hostile code doubles a string per step.
constexpr std::size_t kValueLimit = std::size_t(1) << 16;

struct BudgetSpent : Exception {
    BudgetSpent() : Exception(u"fuzz budget spent") {}
};

long stepsLeft = kStepBudget;

bool tooBig(TatVirtualMachine &m)
{
    if (m.StackTop() <= 0 || m.StackTop() > TatVirtualMachine::kStackSize)
        return false;
    const Variant &v = m.StackSlot(m.StackTop() - 1).deref();
    if (v.isString())
        return v.rawString().size() > kValueLimit;
    if (v.isArray())
        return v.arrayElementCount() > kValueLimit;
    return false;
}

// Once spent, every further step throws again, so script handlers cannot swallow it.
void checkBudget(TatVirtualMachine &m)
{
    if (--stepsLeft < 0 || tooBig(m))
        throw BudgetSpent();
}

struct Harness {
    std::ostringstream out;
    std::istringstream in;
    HeadlessIo io{&out, &in, true, {}};
    cli::TRunnerEnvironment environment{io};
    std::unique_ptr<TProgramScripter> program;

    Harness()
    {
        // tarnscript's surroundings, with every machine under the budget.
        TatCustomScripter::SetDefaultMachineClass([this](TatScript &script) {
            auto m = TatHeadlessMachine::Factory(io)(script);
            m->OnExecHook = checkBudget;
            m->SetCallExecHookEvent(true);
            return m;
        });
        // One instruction may ask for a whole value at once (VarArrayCreate, SetLength):
        // far below the run's memory cap, whatever the sanitizers add.
        SetMaxValueBytes(kValueLimit * 1024);
        program = std::make_unique<TProgramScripter>();
        program->Register_ScriptObjects();
        if (TatClass *lib = scripter().SystemLibrary())
            for (const char16_t *name : {u"AssignFile", u"Chdir"})
                if (TatMethod *method = lib->MethodByName(name))
                    method->Proc = {[](void *, TatVirtualMachine &m) { m.RuntimeError(u"No files while fuzzing"); },
                                    nullptr};
    }
    TatPascalScripter &scripter() { return program->scripter(); }

    void Run()
    {
        stepsLeft = kStepBudget;
        try {
            scripter().Execute();
        } catch (const EatInternalError &e) {
            // Code is checked again when its addresses are solved: the compiler's output
            // (interpreted text included) and code that passed at load must pass there too.
            if (std::strstr(e.what(), "Invalid compiled code")) {
                std::fprintf(stderr, "compiled code refused when solved: %s\n", e.what());
                std::abort();
            }
        } catch (const Exception &) {
            // Runtime errors, the budget, a silent abort: the engine's own reports.
        }
        out.str({});
    }
};

Harness &harness()
{
    static Harness h;
    return h;
}

} // namespace

void RunSource(const UString &source)
{
    Harness &h = harness();
    TBytes code;
    try {
        h.scripter().SetSourceText(source);
        h.scripter().Compile();
        h.scripter().SaveCodeToStream(code);
    } catch (const Exception &) {
        return; // compile errors, "Syntax nesting too deep" and the like
    }
    // What the compiler makes must pass the verification of loaded code: the run goes
    // through the stored form.
    try {
        h.scripter().LoadCodeFromStream(code);
    } catch (const EatInternalError &e) {
        std::fprintf(stderr, "compiled code refused at load: %s\n", e.what());
        std::abort();
    }
    h.Run();
}

void RunCompiledCode(const std::uint8_t *data, std::size_t size)
{
    Harness &h = harness();
    try {
        h.scripter().LoadCodeFromStream(TBytes(data, data + size));
    } catch (const EatInternalError &) {
        return;
    }
    h.Run();
}

} // namespace tarn::fuzz
