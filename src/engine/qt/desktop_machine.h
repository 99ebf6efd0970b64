#pragma once
// The desktop machine: the machine of every script the window runs. Messages and queries
// open the toolkit's dialogs (through TMachineDialogs, so a host or a test can put its own
// in between), and a paused script waits in a loop that keeps the user interface running.
#include "engine/runtime/virtual_machine.h"

#include <QMessageBox>
#include <exception>
#include <functional>
#include <memory>

namespace tarn {

// The dialogs behind ShowMessage, InputQuery and MessageBox.
class TMachineDialogs {
public:
    virtual ~TMachineDialogs() = default;
    virtual void showMessage(const UString &message) = 0;
    // False when cancelled; `value` holds the proposal on entry and the answer on exit.
    virtual bool inputQuery(const UString &caption, const UString &prompt, UString &value) = 0;
    // flags as the system message box takes them (button set in bits 0-3, icon in 4-7,
    // default button in 8-11); -1 is a plain OK box. Returns the box's button code
    // (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7).
    virtual int messageBox(const UString &text, int flags, const UString &caption) = 0;
};

// What every TMachineDialogs::messageBox shares: the buttons for the set in the flags' low
// four bits (OK for an unknown set), the one the default-button bits pick, and the system's
// code for the button that closed the box (Cancel when none did).
QMessageBox::StandardButtons MessageBoxButtons(int flags);
QMessageBox::StandardButton MessageBoxDefaultButton(int flags);
int MessageBoxResult(QMessageBox::StandardButton answer);

// QMessageBox and QInputDialog, owned by the active window; an empty caption is the
// application's name.
class TQtMachineDialogs : public TMachineDialogs {
public:
    void showMessage(const UString &message) override;
    bool inputQuery(const UString &caption, const UString &prompt, UString &value) override;
    int messageBox(const UString &text, int flags, const UString &caption) override;
};

class TScripterMachine : public TatVirtualMachine {
public:
    // `dialogs` must outlive the machine.
    TScripterMachine(TatScript &script, TMachineDialogs &dialogs);
    // The machine class to install with TatCustomScripter::SetDefaultMachineClass.
    // `dialogs` (nullptr: one shared TQtMachineDialogs) must outlive every machine made.
    static std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> Factory(TMachineDialogs *dialogs = nullptr);

    void MachineShowMessage(const UString &message) override;
    bool MachineInputQuery(const UString &caption, const UString &prompt, UString &value) override;
    int MachineMessageBox(const UString &text, int flags, const UString &caption) override;
    // Raises the scripter's single-step hook, then processes user-interface events one at a
    // time (or raises the debug hook when the host set one) until the pause ends, the run has
    // no next instruction or reaches the protected block's end, or a failure was captured.
    void WaitWhilePaused() override;

    // While any machine waits paused, a failure of an event handler is captured here instead
    // of being reported, and fails the paused instruction. The host's application-wide report
    // calls this first and stops when it returns true.
    static bool CapturePausedException(std::exception_ptr error);
    static bool Waiting();

private:
    TMachineDialogs &FDialogs;
};

} // namespace tarn
