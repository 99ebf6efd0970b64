#include "cli/runner_libraries.h"

#include "engine/host/libraries.h"
#include "engine/host/scripter.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/program_libraries.h"
#include "scripting/script_host_setup.h"

#include <memory>
#include <ostream>

namespace tarn::cli {

namespace {

// To_Log lines are printed as they happen; there is no port to write to.
class RunnerHost : public TProgramHost {
public:
    explicit RunnerHost(HeadlessIo &io) : io_(io) {}
    void To_Log(const UString &line) override
    {
        if (!io_.quiet && io_.out)
            *io_.out << toUtf8(line) << '\n' << std::flush;
    }
    bool SendData_TO_COMport(const TBytes &) override { return false; }

private:
    HeadlessIo &io_;
};

std::unique_ptr<RunnerHost> &runnerHost()
{
    static std::unique_ptr<RunnerHost> host;
    return host;
}

} // namespace

void RegisterRunnerLibraries()
{
    RegisterScriptingLibraries();
}

void SetUpRunnerScripter(TatCustomScripter &scripter, HeadlessIo &io)
{
    runnerHost() = std::make_unique<RunnerHost>(io);
    SetProgramHost(runnerHost().get());
    Load_Program_Libraries(scripter);
}

void TearDownRunnerScripter()
{
    SetProgramHost(nullptr);
    runnerHost().reset();
}

} // namespace tarn::cli
