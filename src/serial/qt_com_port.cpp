#include "serial/qt_com_port.h"
#include "i18n/ui_text.h"

#include "serial/port_messages.h"

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

QSerialPort::DataBits To_Qt(TDataBits bits) {
    switch (bits) {
    case TDataBits::dbFive: return QSerialPort::Data5;
    case TDataBits::dbSix: return QSerialPort::Data6;
    case TDataBits::dbSeven: return QSerialPort::Data7;
    case TDataBits::dbEight: break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits To_Qt(TStopBits bits) {
    switch (bits) {
    case TStopBits::sbOneStopBit: break;
    case TStopBits::sbOne5StopBits: return QSerialPort::OneAndHalfStop;
    case TStopBits::sbTwoStopBits: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity To_Qt(TParityBits parity) {
    switch (parity) {
    case TParityBits::prNone: break;
    case TParityBits::prOdd: return QSerialPort::OddParity;
    case TParityBits::prEven: return QSerialPort::EvenParity;
    case TParityBits::prMark: return QSerialPort::MarkParity;
    case TParityBits::prSpace: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

// The kernel knows only RTS/CTS together (CRTSCTS) and XON/XOFF in both directions, so
// CTS gating alone still selects hardware flow control; RTS is then the driver's.
QSerialPort::FlowControl To_Qt(const TComFlowControl &flow) {
    if (flow.OutCTSFlow || flow.FlowControl == TRTSFlowControl::rtsHandshake)
        return QSerialPort::HardwareControl;
    if (flow.XonXoffIn || flow.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

TQtComPort::TQtComPort(QObject *parent) : TComPort(parent) {
    connect(&FPort, &QSerialPort::readyRead, this,
            [this] { emit rxChar(static_cast<int>(FPort.bytesAvailable())); });
    connect(&FPort, &QSerialPort::errorOccurred, this, &TQtComPort::On_Error);
    connect(&FPort, &QSerialPort::bytesWritten, this, [this] { Announce_Written(); });
    FPoll.setInterval(kPollMs);
    connect(&FPoll, &QTimer::timeout, this, [this] {
        // QSerialPort stops writing (and announcing) after the system said "try again"
        // until something writes anew; a nudge keeps the queue moving.
        FPort.flush();
        Announce_Written();
    });
}

void TQtComPort::Announce_Written() {
    // Whatever left QSerialPort's buffer went to the system: counted from the buffer's
    // level rather than from bytesWritten, which QSerialPort sends a round late or not at
    // all after a refused write.
    const std::size_t waiting = FPort.isOpen() ? static_cast<std::size_t>(FPort.bytesToWrite()) : 0;
    const std::size_t handed = FSubmitted - std::min(waiting, FSubmitted);
    Set_Writing(waiting > 0);
    if (waiting > 0)
        FPoll.start();
    else
        FPoll.stop();
    if (handed > FHanded) {
        const std::size_t fresh = handed - FHanded;
        FHanded = handed;
        emit bytesWritten(static_cast<qint64>(fresh));
    }
}

EComPort TQtComPort::Failure(QSerialPort::SerialPortError error) const {
    return EComPort(Port_Error_Message(deviceName(), error, FPort.errorString()).toStdU16String());
}

void TQtComPort::Set_Writing(bool on) {
    if (on == FWriting)
        return;
    FWriting = on;
    emit writingChanged(on);
}

void TQtComPort::Refuse_Unsupported_Settings() const {
#ifndef Q_OS_WIN
    // The kernel has no 1.5 stop bits; QSerialPort would quietly give 1 instead, and the
    // device would see frames other than the ones chosen.
    if (FSettings.StopBits == TStopBits::sbOne5StopBits)
        throw EComPort(Unsupported_Setting_Message(deviceName(), TUi::tr(" 1.5 个停止位"),
                                                   TUi::tr(" 1 或 2 个停止位"))
                           .toStdU16String());
#endif
}

TQtComPort::~TQtComPort() {
    if (FPort.isOpen())
        FPort.close();
}

void TQtComPort::setSettings(const TComPortSettings &settings) {
    FSettings = settings;
    if (FPort.isOpen())
        Apply_To_Device();
}

void TQtComPort::Apply_To_Device() {
    FPort.setBaudRate(FSettings.effectiveBaudRate());
    FPort.setDataBits(To_Qt(FSettings.DataBits));
    FPort.setStopBits(To_Qt(FSettings.StopBits));
    FPort.setParity(To_Qt(FSettings.Parity));
    FPort.setFlowControl(To_Qt(FSettings.FlowControl));
    Apply_ModemLines();
}

void TQtComPort::Apply_ModemLines() {
    if (!FPort.isOpen())
        return;
    // Ptys and some adapters have no modem lines; a refused level is not an open failure.
    FPort.setDataTerminalReady(FSettings.FlowControl.ControlDTR == TDTRFlowControl::dtrEnable);
    if (FPort.flowControl() != QSerialPort::HardwareControl)
        FPort.setRequestToSend(FSettings.FlowControl.FlowControl == TRTSFlowControl::rtsEnable);
    FPort.clearError();
}

void TQtComPort::open() {
    if (FPort.isOpen())
        return;
    Refuse_Unsupported_Settings();
    FPort.setPortName(QString::fromStdString(FSettings.Port));
    FPort.setBaudRate(FSettings.effectiveBaudRate());
    FPort.setDataBits(To_Qt(FSettings.DataBits));
    FPort.setStopBits(To_Qt(FSettings.StopBits));
    FPort.setParity(To_Qt(FSettings.Parity));
    FPort.setFlowControl(To_Qt(FSettings.FlowControl));
    if (!FPort.open(QIODevice::ReadWrite)) {
        EComPort failure = Failure(FPort.error());
        FPort.clearError();
        throw failure;
    }
    FLost = false;
    FSubmitted = FHanded = 0;
    Apply_ModemLines();
    emit connectedChanged(true);
}

void TQtComPort::close() {
    if (!FPort.isOpen())
        return;
    FPort.close();
    FPort.clearError();
    FPoll.stop();
    FSubmitted = FHanded = 0;
    Set_Writing(false);
    emit connectedChanged(false);
}

bool TQtComPort::connected() const { return FPort.isOpen(); }

std::size_t TQtComPort::write(const TBytes &bytes) {
    if (!FPort.isOpen())
        throw EComPort(Port_Error_Message(deviceName(), QSerialPort::NotOpenError, {}).toStdU16String());
    std::size_t accepted = 0;
    const auto count = connect(this, &TComPort::bytesWritten, this,
                               [&accepted](qint64 n) { accepted += static_cast<std::size_t>(n); });
    struct Disconnect {
        QMetaObject::Connection c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnectCount{count};
    submit(bytes);
    while (FPort.bytesToWrite() > 0) {
        if (!FPort.waitForBytesWritten(kWriteTimeoutMs)) {
            const QSerialPort::SerialPortError error = FPort.error();
            const QString reason = FPort.errorString();
            FPort.clearError();
            // Nothing is flushed: what the device has not taken yet may still go out.
            const QString device = deviceName();
            const TSendTally tally{accepted, bytes.size() - accepted, bytes.size()};
            if (error == QSerialPort::TimeoutError || error == QSerialPort::NoError)
                throw EComPort(Write_Timeout_Message(device, tally, kWriteTimeoutMs).toStdU16String());
            throw EComPort(
                Write_Failure_Message(Port_Error_Message(device, error, reason), tally).toStdU16String());
        }
    }
    Set_Writing(false);
    return bytes.size();
}

void TQtComPort::submit(std::span<const std::uint8_t> bytes) {
    if (!FPort.isOpen())
        throw EComPort(Port_Error_Message(deviceName(), QSerialPort::NotOpenError, {}).toStdU16String());
    if (bytes.empty())
        return;
    Set_Writing(true);
    const qint64 taken = FPort.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (taken < 0) {
        Set_Writing(FPort.bytesToWrite() > 0);
        EComPort failure = Failure(FPort.error());
        FPort.clearError();
        throw failure;
    }
    FSubmitted += static_cast<std::size_t>(taken);
    // Whatever the system takes at once goes now (flush never waits), so a device that
    // keeps up sees its bytes, and the sender hears of them, before this returns.
    FPort.flush();
    Announce_Written();
}

std::size_t TQtComPort::pendingBytes() const {
    return FPort.isOpen() ? static_cast<std::size_t>(FPort.bytesToWrite()) : 0;
}

TBytes TQtComPort::read(int count) {
    if (!FPort.isOpen() || count <= 0)
        return {};
    emit readingChanged(true);
    TBytes bytes(static_cast<std::size_t>(count));
    const qint64 got = FPort.read(reinterpret_cast<char *>(bytes.data()), count);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    emit readingChanged(false);
    return bytes;
}

void TQtComPort::On_Error(QSerialPort::SerialPortError error) {
    // A vanished device keeps failing on every read (a pulled adapter gives a resource
    // error, a pty whose other end went away a read error at each wake-up); it is reported
    // once and the window closes the port. Other errors belong to the call that caused them.
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (gone && FPort.isOpen()) {
        Report_Lost(Port_Error_Message(deviceName(), error, FPort.errorString()));
        return;
    }
    // A write that fails after it was taken is reported to whoever sends.
    // "Try again" only means the system's buffer is full: the bytes wait their turn.
    if (error == QSerialPort::WriteError && FPort.isOpen() &&
        FPort.errorString() == QString::fromLocal8Bit(std::strerror(EAGAIN))) {
        FPort.clearError();
        return;
    }
    if (error == QSerialPort::WriteError && FPort.isOpen()) {
        const QString message = Port_Error_Message(deviceName(), error, FPort.errorString());
        FPort.clearError();
        emit writeFailed(message);
    }
}

} // namespace tarn
