#include "cli/runner_libraries.h"

#include "engine/host/scripter.h"
#include "engine/runtime/variant.h"
#include "scripting/libs/plot_sink.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/program_libraries.h"

#include <memory>
#include <ostream>
#include <string>

namespace tarn::cli {

namespace {

// To_Log lines and plotted points are printed as they happen, so a script that feeds the
// plot page can be checked headless; the port is the runner's, if it has one.
class RunnerHost : public TProgramHost, public TPlotSink {
public:
    explicit RunnerHost(HeadlessIo &io) : io_(io) {}
    void To_Log(const UString &line) override { print(toUtf8(line)); }
    bool SendData_TO_COMport(const TBytes &bytes) override { return io_.writePort && io_.writePort(bytes); }

    // "PLOT <series> <value>"; the value in the engine's general format with a point.
    void Plot(const UString &series, double value, std::int64_t) override
    {
        print("PLOT " + toUtf8(series) + ' ' + toUtf8(formatFloatGeneral(value)));
    }
    void Plot_Clear() override { print("PLOT_CLEAR"); }
    void Plot_Clear(const UString &series) override { print("PLOT_CLEAR " + toUtf8(series)); }

private:
    void print(const std::string &line)
    {
        if (!io_.quiet && io_.out)
            *io_.out << line << '\n' << std::flush;
    }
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
    SetPlotSink(s.host.get());
}

TRunnerEnvironment::~TRunnerEnvironment()
{
    Installed &s = installed();
    SetProgramHost(nullptr);
    SetPlotSink(nullptr);
    s.host.reset();
    TatCustomScripter::SetDefaultMachineClass(s.machineClass);
}

} // namespace tarn::cli
