/*
 * Runs scripts without a window. Messages and message boxes are written to one text stream, input
 * queries read lines from another, and a pause is held by calling the scripter's debug hooks. The
 * streams are held by reference, including the standard ones the short constructor passes, so they
 * must outlive every machine made on them.
 */
#include "engine/runtime/console_machine.h"

#include "engine/runtime/scripter_link.h"

#include <iostream>
#include <string>

namespace tarn {

TatConsoleMachine::TatConsoleMachine(TatScript &script) : TatConsoleMachine(script, std::cout, std::cin) {}

TatConsoleMachine::TatConsoleMachine(TatScript &script, std::ostream &out, std::istream &in)
    : TatVirtualMachine(script), out_(out), in_(in)
{
}

std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> TatConsoleMachine::Factory(std::ostream &out,
                                                                                          std::istream &in)
{
    // Captures the streams by reference, so every machine the factory makes shares them.
    return [&out, &in](TatScript &s) { return std::make_unique<TatConsoleMachine>(s, out, in); };
}

void TatConsoleMachine::MachineShowMessage(const UString &message)
{
    out_ << toUtf8(message) << '\n' << std::flush;
}

bool TatConsoleMachine::MachineInputQuery(const UString &caption, const UString &prompt, UString &value)
{
    if (!caption.empty())
        out_ << toUtf8(caption) << '\n';
    out_ << toUtf8(prompt) << ' ' << std::flush;
    std::string line;
    // At the end of input or on a stream error, value is left unchanged.
    if (!std::getline(in_, line))
        return false;
    // Drops a carriage return left by CRLF line endings, so it does not end up in the value.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    value = fromUtf8(line);
    return true;
}

int TatConsoleMachine::MachineMessageBox(const UString &text, int, const UString &caption)
{
    if (!caption.empty())
        out_ << toUtf8(caption) << ": ";
    out_ << toUtf8(text) << '\n' << std::flush;
    // Always answers 1, whatever the flags.
    return 1;
}

void TatConsoleMachine::WaitWhilePaused()
{
    // The single-step hook runs once on every call, even when the machine is not paused.
    TatScripterLink *scripter = Scripter();
    if (scripter)
        scripter->DoSingleDebugHook();
    // The end of a protected block hands control back to its try instruction, which waits
    // again after the next instruction.
    while (Paused() && NextInstruction() && NextInstruction() != StopInstruction() && !StopRequested()) {
        // With no scripter, or when the hook returns false, the pause ends and the run continues.
        if (!scripter || !scripter->DoDebugHook()) {
            SetPaused(false);
            return;
        }
    }
}

} // namespace tarn
