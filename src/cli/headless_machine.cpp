/*
 * Lets a script run with nobody present. Each message is written to the output stream shared
 * through HeadlessIo, followed by a newline. Input queries read one line from that object's input
 * stream. Message boxes print their text and return the answer of the default button worked out
 * from the box flags. A pause ends immediately.
 */
#include "cli/headless_machine.h"

#include <istream>
#include <ostream>
#include <string>

namespace tarn {

TatHeadlessMachine::TatHeadlessMachine(TatScript &script, HeadlessIo &io) : TatVirtualMachine(script), io_(io) {}

std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> TatHeadlessMachine::Factory(HeadlessIo &io)
{
    // The lambda captures io by reference, so every machine it makes shares that one HeadlessIo.
    return [&io](TatScript &s) { return std::make_unique<TatHeadlessMachine>(s, io); };
}

void TatHeadlessMachine::MachineShowMessage(const UString &message)
{
    if (!io_.quiet && io_.out)
        *io_.out << toUtf8(message) << '\n' << std::flush;
}

bool TatHeadlessMachine::MachineInputQuery(const UString &caption, const UString &prompt, UString &value)
{
    if (!io_.in) {
        MachineShowMessage(u"InputQuery cancelled, no input: " + caption + u": " + prompt);
        return false;
    }
    std::string line;
    if (!std::getline(*io_.in, line))
        return false;
    // The carriage return left by a CRLF line end is dropped, so input with Windows line ends
    // gives the same value.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    value = fromUtf8(line);
    return true;
}

int TatHeadlessMachine::MachineMessageBox(const UString &text, int flags, const UString &)
{
    MachineShowMessage(text);
    return DefaultAnswer(flags);
}

int TatHeadlessMachine::DefaultAnswer(int flags)
{
    if (flags < 0)
        return 1; // the plain OK box
    static const int buttons[][3] = {
        {1, 1, 1}, // MB_OK
        {1, 2, 2}, // MB_OKCANCEL
        {3, 4, 5}, // MB_ABORTRETRYIGNORE
        {6, 7, 2}, // MB_YESNOCANCEL
        {6, 7, 7}, // MB_YESNO
        {4, 2, 2}, // MB_RETRYCANCEL
    };
    const int type = flags & 0xF;
    if (type > 5)
        return 1;
    const int defButton = (flags >> 8) & 0xF; // MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200
    // Example: MB_YESNOCANCEL with MB_DEFBUTTON2 gives type 3 and defButton 1, so buttons[3][1] =
    // 7 (IDNO). A default-button value above 2 falls back to the first column.
    return buttons[type][defButton > 2 ? 0 : defButton];
}

void TatHeadlessMachine::WaitWhilePaused()
{
    SetPaused(false);
}

} // namespace tarn
