#include "cli/runner_libraries.h"

#include "engine/host/scripter.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/program_libraries.h"

#include <memory>
#include <ostream>

namespace tarn::cli {

namespace {

// To_Log lines are printed as they happen; the port is the runner's, if it has one.
class RunnerHost : public TProgramHost {
public:
    explicit RunnerHost(HeadlessIo &io) : io_(io) {}
    void To_Log(const UString &line) override
    {
        if (!io_.quiet && io_.out)
            *io_.out << toUtf8(line) << '\n' << std::flush;
    }
    bool SendData_TO_COMport(const TBytes &bytes) override { return io_.writePort && io_.writePort(bytes); }

private:
    HeadlessIo &io_;
};

struct Installed {
    TatCustomScripter::MachineClass machineClass;
    std::unique_ptr<RunnerHost> host;
};

Installed &installed()
{
    static Installed state;
    return state;
}

} // namespace

TRunnerEnvironment::TRunnerEnvironment(HeadlessIo &io)
{
    RegisterScriptingLibraries();
    Installed &s = installed();
    s.machineClass = TatCustomScripter::DefaultMachineClass();
    TatCustomScripter::SetDefaultMachineClass(TatHeadlessMachine::Factory(io));
    s.host = std::make_unique<RunnerHost>(io);
    SetProgramHost(s.host.get());
}

TRunnerEnvironment::~TRunnerEnvironment()
{
    Installed &s = installed();
    SetProgramHost(nullptr);
    s.host.reset();
    TatCustomScripter::SetDefaultMachineClass(s.machineClass);
}

} // namespace tarn::cli
