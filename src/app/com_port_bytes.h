#pragma once
// A received block on its way from the receive handler to the programmed reply. The
// window posts it to itself so the script never runs inside the port's receive event.
#include "codec/ustring.h"

#include <QEvent>

namespace tarn {

struct TComPortBytes {
    TBytes Bytes;
};

// WM_COMPORTBYTES: a posted event of a registered type, owning one TComPortBytes; Qt
// deletes the event (and the block with it) once it has been handled.
class TComPortBytesEvent : public QEvent {
public:
    explicit TComPortBytesEvent(TComPortBytes block) : QEvent(type()), FBlock(std::move(block)) {}
    static QEvent::Type type() {
        static const auto id = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1));
        return id;
    }
    TComPortBytes &block() { return FBlock; }

private:
    TComPortBytes FBlock;
};

} // namespace tarn
