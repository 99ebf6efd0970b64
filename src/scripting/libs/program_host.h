#pragma once
// What the program libraries need from the program around the scripter: the monitor log and
// the port. The main window implements it (red log lines, blocking port write, lime echo);
// the command-line runner implements it too (log lines printed, no port).
#include "codec/ustring.h"

namespace tarn {

class TProgramHost {
public:
    virtual ~TProgramHost() = default;
    // To_Log: one line for the monitor (shown in red by the window).
    virtual void To_Log(const UString &line) = 0;
    // SendData_TO_COMport_byScript: writes the bytes to the port with the blocking write and
    // echoes them (lime, as ToHex_BYTE(bytes, 16, " ")). Any failure — no port, port closed,
    // device gone — is reported by returning false; nothing is echoed then.
    virtual bool SendData_TO_COMport(const TBytes &bytes) = 0;
};

// The host the program libraries use. The program sets it once at start-up, before scripts
// run; none (the default) makes To_Log do nothing and the port write return false.
void SetProgramHost(TProgramHost *host);
TProgramHost *ProgramHost();

} // namespace tarn
