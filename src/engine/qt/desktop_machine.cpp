/*
 * Implements the toolkit dialogs and the desktop machine. TQtMachineDialogs turns message-box
 * flags into a QMessageBox's icon, buttons and default button, and turns the answer back into a
 * button code. TScripterMachine hands its three dialog calls to the TMachineDialogs it was built
 * with. WaitWhilePaused runs a nested wait loop. gWaitDepth and gCaptured are shared by every
 * machine, so a failure captured by CapturePausedException during any wait is rethrown by a
 * waiting loop.
 */
#include "engine/qt/desktop_machine.h"

#include "engine/host/scripter.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

namespace tarn {

namespace {

QString qs(const UString &s) { return QString::fromStdU16String(s); }

// Nested waits share one capture; the outermost wait owns it.
int gWaitDepth = 0;
// Only the first failure captured during a wait is kept.
std::exception_ptr gCaptured;

QString titleOr(const UString &caption)
{
    return caption.empty() ? QCoreApplication::applicationName() : qs(caption);
}

} // namespace

void TQtMachineDialogs::showMessage(const UString &message)
{
    QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(), qs(message));
}

// value is replaced only on OK, and on cancel it keeps the proposal.
bool TQtMachineDialogs::inputQuery(const UString &caption, const UString &prompt, UString &value)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), qs(caption), qs(prompt), QLineEdit::Normal, qs(value), &ok);
    if (ok)
        value = answer.toStdU16String();
    return ok;
}

namespace {

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    // Sets with fewer than three buttons repeat their last button, so every index from 0 to 2
    // names one.
    QMessageBox::StandardButton order[3]; // by the default-button bits
};

const ButtonSet &buttonSet(int flags)
{
    using SB = QMessageBox::StandardButton;
    static const ButtonSet sets[] = {
        {SB::Ok, {SB::Ok, SB::Ok, SB::Ok}},
        {SB::Ok | SB::Cancel, {SB::Ok, SB::Cancel, SB::Cancel}},
        {SB::Abort | SB::Retry | SB::Ignore, {SB::Abort, SB::Retry, SB::Ignore}},
        {SB::Yes | SB::No | SB::Cancel, {SB::Yes, SB::No, SB::Cancel}},
        {SB::Yes | SB::No, {SB::Yes, SB::No, SB::No}},
        {SB::Retry | SB::Cancel, {SB::Retry, SB::Cancel, SB::Cancel}},
    };
    // Negative flags such as -1, and any set above 5, give the OK set. Flags 0x4 give Yes and No.
    const int type = flags < 0 ? 0 : flags & 0xF;
    return sets[type <= 5 ? type : 0];
}

} // namespace

QMessageBox::StandardButtons MessageBoxButtons(int flags) { return buttonSet(flags).buttons; }

QMessageBox::StandardButton MessageBoxDefaultButton(int flags)
{
    // With flags 0x104 the default bits give 1, which is No in the Yes/No set. An index above 2
    // falls back to the first button.
    const int def = flags < 0 ? 0 : (flags >> 8) & 0xF;
    return buttonSet(flags).order[def <= 2 ? def : 0];
}

int MessageBoxResult(QMessageBox::StandardButton answer)
{
    using SB = QMessageBox::StandardButton;
    switch (answer) {
    case SB::Ok: return 1;
    case SB::Cancel: return 2;
    case SB::Abort: return 3;
    case SB::Retry: return 4;
    case SB::Ignore: return 5;
    case SB::Yes: return 6;
    case SB::No: return 7;
    default: return 2; // closed without a button: as Cancel
    }
}

int TQtMachineDialogs::messageBox(const UString &text, int flags, const UString &caption)
{
    if (flags < 0)
        flags = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Flags 0x24 give a question icon with Yes and No.
    switch (flags & 0xF0) {
    case 0x10: icon = QMessageBox::Critical; break;
    case 0x20: icon = QMessageBox::Question; break;
    case 0x30: icon = QMessageBox::Warning; break;
    case 0x40: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, titleOr(caption), qs(text), MessageBoxButtons(flags), QApplication::activeWindow());
    box.setDefaultButton(MessageBoxDefaultButton(flags));
    return MessageBoxResult(static_cast<QMessageBox::StandardButton>(box.exec()));
}

TScripterMachine::TScripterMachine(TatScript &script, TMachineDialogs &dialogs)
    : TatVirtualMachine(script), FDialogs(dialogs)
{
}

std::function<std::unique_ptr<TatVirtualMachine>(TatScript &)> TScripterMachine::Factory(TMachineDialogs *dialogs)
{
    // The shared dialogs live until the program exits, so machines made by any returned factory
    // can use them.
    static TQtMachineDialogs shared;
    TMachineDialogs *d = dialogs ? dialogs : &shared;
    return [d](TatScript &s) { return std::make_unique<TScripterMachine>(s, *d); };
}

void TScripterMachine::MachineShowMessage(const UString &message) { FDialogs.showMessage(message); }

bool TScripterMachine::MachineInputQuery(const UString &caption, const UString &prompt, UString &value)
{
    return FDialogs.inputQuery(caption, prompt, value);
}

int TScripterMachine::MachineMessageBox(const UString &text, int flags, const UString &caption)
{
    return FDialogs.messageBox(text, flags, caption);
}

bool TScripterMachine::Waiting() { return gWaitDepth > 0; }

bool TScripterMachine::CapturePausedException(std::exception_ptr error)
{
    // Outside a wait this returns false, so the host reports the failure itself.
    if (gWaitDepth == 0)
        return false;
    if (!gCaptured)
        gCaptured = error;
    return true;
}

void TScripterMachine::WaitWhilePaused()
{
    // The guard also runs when the captured failure is rethrown, and only the outermost wait
    // clears gCaptured.
    struct Depth {
        Depth() { ++gWaitDepth; }
        ~Depth()
        {
            if (--gWaitDepth == 0)
                gCaptured = nullptr;
        }
    } depth;
    auto *scripter = dynamic_cast<TatCustomScripter *>(RegistryOf(*this));
    if (scripter)
        scripter->DoSingleDebugHook();
    // Only the application's own thread processes events, and any other thread yields instead.
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (Paused() && NextInstruction() && NextInstruction() != StopInstruction() && !gCaptured &&
           !StopRequested()) {
        // When the host set a debug hook, it replaces event processing on each turn of the loop.
        const bool hooked = scripter && scripter->OnDebugHook;
        if (hooked)
            scripter->DoDebugHook();
        if (!hooked && mainThread)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else if (!hooked)
            QThread::yieldCurrentThread();
    }
    if (gCaptured) {
        // The slot is emptied before the rethrow, which fails the paused instruction.
        std::exception_ptr error = gCaptured;
        gCaptured = nullptr;
        std::rethrow_exception(error);
    }
}

} // namespace tarn
