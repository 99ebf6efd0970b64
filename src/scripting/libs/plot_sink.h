#pragma once
// Where the plotting routines send their points. The window's plot page draws them; the
// command-line runner prints them as PLOT lines. Set once by the program before scripts run.
#include "codec/ustring.h"

#include <cstdint>

namespace tarn {

class TPlotSink {
public:
    virtual ~TPlotSink() = default;
    // One point of a series; msecs is the time of the script's call in milliseconds since the
    // epoch (UTC). The value is finite.
    virtual void Plot(const UString &series, double value, std::int64_t msecs) = 0;
    // Forgets every series.
    virtual void Plot_Clear() = 0;
    // Forgets one series; a name that is not plotted is ignored.
    virtual void Plot_Clear(const UString &series) = 0;
};

// None (the default) makes the routines check their arguments and do nothing else.
void SetPlotSink(TPlotSink *sink);
TPlotSink *PlotSink();

} // namespace tarn
