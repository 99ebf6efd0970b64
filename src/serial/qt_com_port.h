#pragma once
// TComPort over QSerialPort: the program's real port.
#include "serial/com_port.h"

#include <QSerialPort>
#include <QTimer>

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
    void submit(std::span<const std::uint8_t> bytes) override;
    std::size_t pendingBytes() const override;
    TBytes read(int count) override;

    // How long a blocking write may wait for the device to take its bytes (flow control can
    // hold them back forever); past it the write fails.
    static constexpr int kWriteTimeoutMs = 10000;

private:
    void Apply_To_Device();
    void Apply_ModemLines();
    void On_Error(QSerialPort::SerialPortError error);
    // The port's own failure, in the user's words, as an exception to throw.
    EComPort Failure(QSerialPort::SerialPortError error) const;
    void Refuse_Unsupported_Settings() const;
    // The transmit lamp, lit while submitted bytes wait for the device.
    void Set_Writing(bool on);
    // Announces (bytesWritten) what has left QSerialPort's buffer since last time.
    void Announce_Written();

    QSerialPort FPort;
    bool FWriting = false;
    std::size_t FSubmitted = 0; // since the port opened
    std::size_t FHanded = 0;    // of those, announced as handed to the system
    QTimer FPoll;
    static constexpr int kPollMs = 50;
};

} // namespace tarn
