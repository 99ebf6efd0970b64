#pragma once
// The port the window talks to. Thin on purpose: the window and its tests see only this,
// so tests drive a fake (modem lines cannot be tested on a pty) and the program a
// QSerialPort. Every call and signal happens on the UI thread.
#include "codec/exception.h"
#include "codec/ustring.h"
#include "serial/com_settings.h"

#include <QObject>
#include <QString>

#include <span>

namespace tarn {

// A failure of the port (open refused, write failed); the message is the device's own.
class EComPort : public Exception {
public:
    using Exception::Exception;
};

class TComPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TComPort() override = default;

    const TComPortSettings &settings() const { return FSettings; }
    // All settings change in one go, so an open port is reconfigured once.
    virtual void setSettings(const TComPortSettings &settings) = 0;

    // Claims the device with the current settings; throws EComPort on failure.
    virtual void open() = 0;
    // Releases the device; throws EComPort if that fails. Closing a closed port is a no-op.
    virtual void close() = 0;
    virtual bool connected() const = 0;

    // Blocks until the bytes are handed to the device; returns the count it took. For
    // callers without an event loop; the window sends through TPortWriter instead.
    virtual std::size_t write(const TBytes &bytes) = 0;
    // Takes the bytes without waiting; they go out as the device accepts them, each piece
    // announced by bytesWritten. Throws EComPort when the port refuses them at once.
    virtual void submit(std::span<const std::uint8_t> bytes) = 0;
    // Bytes taken by submit that the device has not accepted yet.
    virtual std::size_t pendingBytes() const = 0;
    // The device's name for messages ("/dev/ttyUSB0").
    QString deviceName() const { return QString::fromStdString(FSettings.Port); }
    // The bytes waiting, at most `count` of them.
    virtual TBytes read(int count) = 0;

    // The device has gone away under the open port; deviceLost is (or was) on its way.
    bool lost() const { return FLost; }

signals:
    // Bytes arrived; `count` of them are waiting.
    void rxChar(int count);
    // The three lamps: port open, write in progress, read in progress.
    void connectedChanged(bool on);
    void writingChanged(bool on);
    void readingChanged(bool on);
    // The device accepted `count` more of the submitted bytes.
    void bytesWritten(qint64 count);
    // Submitted bytes can no longer go out (the system refused them); the message says why.
    void writeFailed(const QString &message);
    // The device went away under an open port (adapter pulled); sent once per loss and
    // always posted, so it never runs inside a call on the port.
    void deviceLost(const QString &message);

protected:
    // Marks the loss once and posts deviceLost; false if it was marked already.
    bool Report_Lost(const QString &message) {
        if (FLost)
            return false;
        FLost = true;
        QMetaObject::invokeMethod(this, [this, message] { emit deviceLost(message); }, Qt::QueuedConnection);
        return true;
    }

    TComPortSettings FSettings;
    bool FLost = false;
};

} // namespace tarn
