/*
 * Implements the system library's platform hooks. Beep calls a handler stored by SetBeepHandler,
 * with both sharing one mutex, or else writes a bell to standard error when that is a terminal.
 * ShowMessage and InputQuery hand their text to the running machine. Raise and the two automation
 * routines always throw.
 */
#include "scripting/libs/sys_hooks.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"
#include "scripting/libs/sys_errors.h"

#include <mutex>
#include <unistd.h>

namespace tarn::syslib {

namespace {
std::mutex gBeepLock;
std::function<void()> &beepHandler() {
    static std::function<void()> handler;
    return handler;
}

[[noreturn]] void noAutomation(const char16_t *routine, const Variant &className) {
    throw EOleUnavailable(UString(routine) + u"('" + className.toUString() +
                          u"'): automation (OLE) objects are not available on this platform");
}
} // namespace

void SetBeepHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(gBeepLock);
    beepHandler() = std::move(handler);
}

void Beep() {
    // The handler is copied while the lock is held and called after the lock is released, so a
    // handler that calls SetBeepHandler does not deadlock on the mutex.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(gBeepLock);
        handler = beepHandler();
    }
    if (handler) {
        handler();
        return;
    }
    if (::isatty(STDERR_FILENO)) {
        const char bell = '\a';
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &bell, 1);
    }
}

void ShowMessage(TatVirtualMachine &machine, const Variant &msg) { machine.MachineShowMessage(msg.toUString()); }

Variant InputQuery(TatVirtualMachine &machine, const Variant &caption, const Variant &prompt, Variant &value) {
    UString text = value.toUString();
    const bool ok = machine.MachineInputQuery(caption.toUString(), prompt.toUString(), text);
    // The text is written back into value whatever ok is; ok only decides the returned Boolean.
    value = Variant(std::move(text));
    return Variant(ok);
}

void Raise(const Variant &exceptionMsg) { throw EatRuntimeError(exceptionMsg.toUString()); }

Variant CreateOleObject(const Variant &className) { noAutomation(u"CreateOleObject", className); }
Variant GetActiveOleObject(const Variant &className) { noAutomation(u"GetActiveOleObject", className); }

} // namespace tarn::syslib
