#include "scripting/libs/plot_library.h"

#include "engine/host/classes.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/variant.h"
#include "engine/runtime/virtual_machine.h"
#include "scripting/libs/plot_sink.h"

#include <chrono>
#include <cmath>

namespace tarn {

namespace {

using VM = TatVirtualMachine;

TPlotSink *gPlotSink = nullptr;

std::int64_t nowMsecs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void plot(void *, VM &m)
{
    const UString series = m.GetInputArgAsString(0);
    // The variant rules, not the host's lenient ones: Null, an unassigned value or a text
    // that is not a number fail with the usual conversion error instead of plotting 0.
    const Variant arg = m.GetInputArg(1);
    if (arg.isEmpty())
        raiseVarCastError(varEmpty, varDouble);
    const double value = arg.toDouble();
    // A NaN or an infinity would wreck the value axis of every later view.
    if (!std::isfinite(value))
        throw EInvalidOp();
    if (TPlotSink *sink = PlotSink())
        sink->Plot(series, value, nowMsecs());
}

void plotClear(void *, VM &m)
{
    if (m.InputArgCount() >= 1) {
        const UString series = m.GetInputArgAsString(0);
        if (TPlotSink *sink = PlotSink())
            sink->Plot_Clear(series);
    } else if (TPlotSink *sink = PlotSink()) {
        sink->Plot_Clear();
    }
}

} // namespace

void SetPlotSink(TPlotSink *sink) { gPlotSink = sink; }
TPlotSink *PlotSink() { return gPlotSink; }

void TatuPlotFunctionLibrary::Init()
{
    TatClass *c = Scripter().DefineClass(ClassType());
    c->DefineMethod(u"Plot", 2, tkNone, nullptr, TMachineProc{plot, this}, false, 0, u"Series: string; Value: Double");
    c->DefineMethod(u"Plot_Clear", 1, tkNone, nullptr, TMachineProc{plotClear, this}, false, 1,
                    u"Series: string = ''");
}

} // namespace tarn
