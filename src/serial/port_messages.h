#pragma once
// What the port's failures say to the user. QSerialPort and the system speak English and
// leave out the device; these messages are in the window's language, name the device, keep
// the system's own reason, and say what to do when there is something to do (a device the
// user may not open: join the group that owns it). The window and tarnscript share them.
#include "serial/device_access.h"

#include <QSerialPort>
#include <QString>

#include <cstddef>

namespace tarn {

// A failure QSerialPort reported on `device`: `error` and its own text `reason`.
QString Port_Error_Message(const QString &device, QSerialPort::SerialPortError error, const QString &reason);
// The same with the access facts given, so the wording can be checked without a device.
QString Port_Error_Message(const QString &device, QSerialPort::SerialPortError error, const QString &reason,
                           const TDeviceAccess &access);

// How much of a send that stopped got out: `sent` of `total` bytes accepted by the device,
// `waiting` handed to the port and still to go out when the device reads again.
struct TSendTally {
    std::size_t sent = 0;
    std::size_t waiting = 0;
    std::size_t total = 0;
};
// The device took nothing for `timeoutMs`.
QString Write_Timeout_Message(const QString &device, const TSendTally &tally, int timeoutMs);
// A write that failed part way: the failure as worded above, then the tally.
QString Write_Failure_Message(const QString &failure, const TSendTally &tally);

// A setting the platform cannot give; the port must not open with another one instead.
QString Unsupported_Setting_Message(const QString &device, const QString &setting, const QString &choices);

} // namespace tarn
