#pragma once
// The plotting routines scripts call to feed the plot page: Plot(Series, Value) adds a point
// stamped with the time of the call, Plot_Clear forgets every series, Plot_Clear(Series) one.
// The points go to the plot sink (plot_sink.h).
#include "codec/ustring.h"
#include "engine/host/libraries.h"

namespace tarn {

class TatuPlotFunctionLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatuPlotFunctionLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    static UString LibraryName() { return u"uPlotFunction"; }
    void Init() override;
};

} // namespace tarn
