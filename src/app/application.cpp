#include "app/application.h"
#include "i18n/ui_text.h"

#include "codec/exception.h"
#include "engine/qt/desktop_machine.h"
#include "monitor/message_seam.h"

namespace tarn {

QString Exception_Message(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return QString::fromStdU16String(own->message());
    return QString::fromUtf8(e.what());
}

namespace {

// The exception being handled when it is `e` itself (reports are made from catch blocks);
// otherwise one carrying the same message.
std::exception_ptr pointerTo(const std::exception &e) {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &handled) {
            if (&handled == &e)
                return current;
        } catch (...) {
        }
    }
    return std::make_exception_ptr(Exception(Exception_Message(e).toStdU16String()));
}

} // namespace

void ApplicationEvents1Exception(QWidget *parent, const std::exception &e) {
    // While a script waits paused, a failure of a handler fails the paused instruction
    // instead of being shown.
    if (TScripterMachine::Waiting() && TScripterMachine::CapturePausedException(pointerTo(e)))
        return;
    if (dynamic_cast<const EAbort *>(&e))
        return;
    Show_Message(parent, Exception_Message(e), TUi::tr("出错啦"), TMsgDlgType::mtError);
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ApplicationEvents1Exception(activeWindow(), e);
    } catch (...) {
        ApplicationEvents1Exception(activeWindow(), std::runtime_error("Unknown error"));
    }
    return false;
}

} // namespace tarn
