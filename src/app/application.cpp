#include "app/application.h"

#include "codec/exception.h"
#include "monitor/message_seam.h"

namespace tarn {

QString Exception_Message(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return QString::fromStdU16String(own->message());
    return QString::fromUtf8(e.what());
}

void ApplicationEvents1Exception(QWidget *parent, const std::exception &e) {
    if (dynamic_cast<const EAbort *>(&e))
        return;
    Show_Message(parent, Exception_Message(e), QStringLiteral("出错啦"), TMsgDlgType::mtError);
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
