#pragma once
// Dialogs, errors and the platform hooks of the system library: Beep, ShowMessage and
// InputQuery (through the running machine's platform operations), Raise, and the
// automation routines, which this platform does not have.
#include "engine/runtime/variant.h"

#include <functional>

namespace tarn {
class TatVirtualMachine;
}

namespace tarn::syslib {

// The default beep. The desktop program installs its own (QApplication::beep); without one
// the bell character goes to standard error when that is a terminal.
void Beep();
void SetBeepHandler(std::function<void()> handler);

void ShowMessage(TatVirtualMachine &machine, const Variant &msg);
// Shows the input box with the text of value; writes the (possibly edited) text back into
// value and returns True when the user confirmed.
Variant InputQuery(TatVirtualMachine &machine, const Variant &caption, const Variant &prompt, Variant &value);

// EatRuntimeError with the message.
[[noreturn]] void Raise(const Variant &exceptionMsg);

// Both raise EOleUnavailable naming the class and saying why.
[[noreturn]] Variant CreateOleObject(const Variant &className);
[[noreturn]] Variant GetActiveOleObject(const Variant &className);

} // namespace tarn::syslib
