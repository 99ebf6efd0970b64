#pragma once
// A machine for runs without a window (the command-line runner, tests): messages go to a
// text stream, input queries read lines from another.
#include "engine/runtime/virtual_machine.h"

#include <iosfwd>
#include <memory>

namespace tarn {

class TatConsoleMachine : public TatVirtualMachine {
public:
    // The streams must outlive the machine; by default standard output and input.
    explicit TatConsoleMachine(TatScript &script);
    TatConsoleMachine(TatScript &script, std::ostream &out, std::istream &in);

    // A script factory making console machines on the given streams.
    static std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> Factory(std::ostream &out, std::istream &in);

    void MachineShowMessage(const UString &message) override;
    // Shows caption and prompt, reads one line; False at the end of the input.
    bool MachineInputQuery(const UString &caption, const UString &prompt, UString &value) override;
    // Prints the text (after the caption, when one is given) and answers OK (1).
    int MachineMessageBox(const UString &text, int flags, const UString &caption) override;
    // Raises the scripter's single-step hook, then its debug hook until the pause ends (the
    // hook drives the debugger). Without a debug hook nobody can resume a paused console
    // run, so the pause ends at once.
    void WaitWhilePaused() override;

private:
    std::ostream &out_;
    std::istream &in_;
};

} // namespace tarn
