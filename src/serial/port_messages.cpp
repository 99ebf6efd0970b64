/*
 * Turns QSerialPort failures into messages in the window's language. The three-argument
 * Port_Error_Message looks at the device's access only for a permission error that no lock or busy
 * device explains, then the four-argument form picks the wording by error kind and appends the
 * system's reason through Reason_Suffix. Tally_Text adds to the write timeout and failure messages
 * how much of a stopped send went out, waited, or was dropped.
 */
#include "serial/port_messages.h"
#include "i18n/ui_text.h"

#include <QFile>

namespace tarn {

namespace {

QString Reason_Suffix(const QString &reason) {
    return reason.isEmpty() ? QString() : TUi::tr("（系统原因：%1）").arg(reason);
}

// A permission error is also what Qt reports when another program holds the device (its
// lock file or exclusive mode): the cure there is closing that program, not a group.
bool Held_By_Another(const QString &reason) {
    return reason.contains(QStringLiteral("lock"), Qt::CaseInsensitive) ||
           reason.contains(QStringLiteral("busy"), Qt::CaseInsensitive);
}

// 1500 ms gives "1.5" and 10000 ms gives "10": at most three significant digits.
QString Seconds(int ms) { return QString::number(ms / 1000.0, 'g', 3); }

} // namespace

QString Port_Error_Message(const QString &device, QSerialPort::SerialPortError error, const QString &reason) {
    // The file system is asked only when the group advice can appear; the name goes through
    // QFile::encodeName so stat sees the path's local bytes.
    const bool needsAccess = error == QSerialPort::PermissionError && !Held_By_Another(reason);
    return Port_Error_Message(device, error, reason,
                              needsAccess ? Check_Device_Access(QFile::encodeName(device).toStdString()) : TDeviceAccess{});
}

QString Port_Error_Message(const QString &device, QSerialPort::SerialPortError error, const QString &reason,
                           const TDeviceAccess &access) {
    const QString why = Reason_Suffix(reason);
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return TUi::tr("找不到串口设备 %1%2。设备可能已经拔出，请检查连接后重试。").arg(device, why);
    case QSerialPort::PermissionError: {
        if (Held_By_Another(reason))
            return TUi::tr("串口 %1 正被其他程序占用%2。请先关闭正在使用它的程序，再打开串口。").arg(device, why);
        // Without a group whose members may read and write, or when this process already may,
        // joining a group would not help, so the text asks for access instead.
        const QString text = TUi::tr("没有权限打开串口 %1%2。").arg(device, why);
        // Group members may use the device; a membership counts from the next login on.
        if (access.group.empty() || access.readWrite)
            return text + TUi::tr("请向管理员申请该设备的读写权限。");
        return text + TUi::tr("该设备属于用户组 “%1”：请把当前用户加入该组（sudo usermod -aG %1 $USER），"
                                     "然后注销并重新登录。")
                          .arg(QString::fromLocal8Bit(access.group.c_str()));
    }
    case QSerialPort::OpenError:
        return TUi::tr("串口 %1 已经打开%2。").arg(device, why);
    case QSerialPort::UnsupportedOperationError:
        return TUi::tr("串口 %1 不支持所选的设置%2。请换一种设置再打开。").arg(device, why);
    case QSerialPort::ResourceError:
        return TUi::tr("串口 %1 已经断开或不可用%2。").arg(device, why);
    case QSerialPort::WriteError:
        return TUi::tr("写串口 %1 失败%2。").arg(device, why);
    case QSerialPort::ReadError:
        return TUi::tr("读串口 %1 失败%2。").arg(device, why);
    case QSerialPort::TimeoutError:
        return TUi::tr("串口 %1 操作超时%2。").arg(device, why);
    case QSerialPort::NotOpenError:
        // No reason is appended here: the port was never opened.
        return TUi::tr("串口 %1 没有打开。").arg(device);
    case QSerialPort::NoError:
    // NoError and UnknownError get the generic wording below.
    case QSerialPort::UnknownError:
        break;
    }
    return TUi::tr("串口 %1 出错%2。").arg(device, why);
}

namespace {

QString Tally_Text(const TSendTally &t) {
    QString text = TUi::tr("已发送 %1 / %2 字节").arg(t.sent).arg(t.total);
    if (t.waiting > 0)
        text += TUi::tr("，%1 字节留在串口缓冲区，设备恢复接收后发出").arg(t.waiting);
    // Total 100, sent 60, waiting 30 leaves 10 dropped; with none dropped that clause is left out.
    const std::size_t dropped = t.total - t.sent - t.waiting;
    if (dropped > 0)
        text += TUi::tr("，其余 %1 字节没有发送").arg(dropped);
    return text + TUi::tr("。");
}

} // namespace

QString Write_Timeout_Message(const QString &device, const TSendTally &tally, int timeoutMs) {
    // The timeout headline and the tally go on separate lines.
    return TUi::tr("写串口 %1 超时：设备 %2 秒内没有接收数据。\r\n").arg(device, Seconds(timeoutMs)) +
           Tally_Text(tally);
}

QString Write_Failure_Message(const QString &failure, const TSendTally &tally) {
    return failure + QStringLiteral("\r\n") + Tally_Text(tally);
}

QString Unsupported_Setting_Message(const QString &device, const QString &setting, const QString &choices) {
    return TUi::tr("串口 %1 在本系统上不能设置%2，串口没有打开。请改选 %3。").arg(device, setting, choices);
}

} // namespace tarn
