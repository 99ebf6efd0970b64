#pragma once
// The machine of the headless runner: what a script shows goes to standard output as one
// line, queries read standard input (or are cancelled where there is none), message boxes
// take their default button. Nothing waits for a person.
#include "engine/runtime/virtual_machine.h"

#include <functional>
#include <iosfwd>
#include <memory>

namespace tarn {

struct HeadlessIo {
    std::ostream *out = nullptr;
    std::istream *in = nullptr; // none: nobody answers queries
    bool quiet = false; // nothing is printed
    // The script's own port write (SendData_TO_COMport_byScript): true when the bytes went
    // out. None: there is no port, and the write fails.
    std::function<bool(const TBytes &)> writePort;
};

class TatHeadlessMachine : public TatVirtualMachine {
public:
    TatHeadlessMachine(TatScript &script, HeadlessIo &io);
    // A machine class for the scripter; io must outlive every machine made.
    static std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> Factory(HeadlessIo &io);

    // The text as one line.
    void MachineShowMessage(const UString &message) override;
    // Reads one line as the value (nothing is prompted: standard output carries only what
    // the script shows); False at the end of the input. Without an input (the port mode) the
    // query is cancelled at once, the value kept, and a line says so.
    bool MachineInputQuery(const UString &caption, const UString &prompt, UString &value) override;
    // The text as one line; the answer is the box's default button.
    int MachineMessageBox(const UString &text, int flags, const UString &caption) override;
    // Nobody can resume a paused headless run, so the pause ends at once.
    void WaitWhilePaused() override;

    // The answer of a message box's default button: the first button unless a
    // MB_DEFBUTTON flag chooses another (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4,
    // IDIGNORE 5, IDYES 6, IDNO 7).
    static int DefaultAnswer(int flags);

private:
    HeadlessIo &io_;
};

} // namespace tarn
