#pragma once
// TComPort over QSerialPort: the program's real port.
#include "serial/com_port.h"

#include <QSerialPort>

namespace tarn {

class TQtComPort : public TComPort {
    Q_OBJECT
public:
    explicit TQtComPort(QObject *parent = nullptr);
    ~TQtComPort() override;

    void setSettings(const TComPortSettings &settings) override;
    void open() override;
    void close() override;
    bool connected() const override;
    std::size_t write(const TBytes &bytes) override;
    TBytes read(int count) override;

    // How long a write may wait for the device to take its bytes (flow control can hold
    // them back forever); past it the write fails instead of freezing the window.
    static constexpr int kWriteTimeoutMs = 10000;

private:
    void Apply_To_Device();
    void Apply_ModemLines();
    void On_Error(QSerialPort::SerialPortError error);

    QSerialPort FPort;
};

} // namespace tarn
