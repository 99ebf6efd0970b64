#pragma once
// The program's own script libraries, loaded by name ("uHEXFunction", "qrvmTBytes"): the hex
// and text codec, the monitor log, a direct port write and the display column count; and
// the basic byte-array operations. Byte streams travel as one-dimensional byte arrays with
// low bound 0; the log and the port are reached through the program host (program_host.h).
#include "codec/ustring.h"
#include "engine/host/libraries.h"

namespace tarn {

class TatuHEXFunctionLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatuHEXFunctionLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    static UString LibraryName() { return u"uHEXFunction"; }
    void Init() override;
};

class TatqrvmTBytesLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatqrvmTBytesLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    static UString LibraryName() { return u"qrvmTBytes"; }
    void Init() override;
};

// Adds the program's host libraries to the process-wide list, in this order: the system
// library "General" (loaded by every scripter), "_DLL_", "qrvmTBytes", "uHEXFunction" and
// "uPlotFunction" (loaded on request by name). Program start calls it before any scripter exists; a class
// already in the list is not added twice.
void RegisterScriptingLibraries();

} // namespace tarn
