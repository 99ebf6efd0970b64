#include "serial/qt_com_port.h"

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
    FPort.setPortName(QString::fromStdString(FSettings.Port));
    FPort.setBaudRate(FSettings.effectiveBaudRate());
    FPort.setDataBits(To_Qt(FSettings.DataBits));
    FPort.setStopBits(To_Qt(FSettings.StopBits));
    FPort.setParity(To_Qt(FSettings.Parity));
    FPort.setFlowControl(To_Qt(FSettings.FlowControl));
    if (!FPort.open(QIODevice::ReadWrite)) {
        const QString message = FPort.errorString();
        FPort.clearError();
        throw EComPort(message.toStdU16String());
    }
    FLost = false;
    Apply_ModemLines();
    emit connectedChanged(true);
}

void TQtComPort::close() {
    if (!FPort.isOpen())
        return;
    FPort.close();
    FPort.clearError();
    emit connectedChanged(false);
}

bool TQtComPort::connected() const { return FPort.isOpen(); }

std::size_t TQtComPort::write(const TBytes &bytes) {
    if (!FPort.isOpen())
        throw EComPort(u"Port is not open");
    emit writingChanged(true);
    struct LampOff {
        TQtComPort *self;
        ~LampOff() { emit self->writingChanged(false); }
    } lampOff{this};
    const qint64 taken = FPort.write(reinterpret_cast<const char *>(bytes.data()),
                                     static_cast<qint64>(bytes.size()));
    if (taken < 0)
        throw EComPort(FPort.errorString().toStdU16String());
    while (FPort.bytesToWrite() > 0) {
        if (!FPort.waitForBytesWritten(kWriteTimeoutMs)) {
            const bool timedOut = FPort.error() == QSerialPort::TimeoutError || FPort.error() == QSerialPort::NoError;
            const QString message = timedOut ? QStringLiteral("Write timed out") : FPort.errorString();
            FPort.clear(QSerialPort::Output);
            if (timedOut)
                FPort.clearError();
            throw EComPort(message.toStdU16String());
        }
    }
    return static_cast<std::size_t>(taken);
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
    if (gone && FPort.isOpen())
        Report_Lost(FPort.errorString());
}

} // namespace tarn
