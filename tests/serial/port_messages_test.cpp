// What the port's failures say: the device, the system's reason, and what to do.
#include "serial/port_messages.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(PortMessages, EachFailureNamesTheDeviceKeepsTheReasonAndSaysWhatToDo) {
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    struct Case {
        const char *name;
        QSerialPort::SerialPortError error;
        QString reason;
        TDeviceAccess access;
        std::vector<QString> says;
        std::vector<QString> never;
    };
    // Each case names fragments that must appear and fragments that must not. With the group
    // known, a permission failure gives the usermod hint and a re-login note, and with the access
    // unknown it sends the user to an administrator instead. A reason that mentions locking or a
    // busy device is worded as held by another program, with no usermod hint, even though the
    // error is still PermissionError.
    const std::vector<Case> cases = {
        {"no permission, not in the group", QSerialPort::PermissionError, "Permission denied", {true, false, "dialout"},
         {"没有权限", "Permission denied", "“dialout”", "usermod -aG dialout", "重新登录"}, {"占用"}},
        {"no permission, owner unknown", QSerialPort::PermissionError, "Permission denied", {}, {"管理员"}, {"usermod"}},
        {"held by another program (lock)", QSerialPort::PermissionError, "Permission error while locking the device",
         {true, false, "dialout"}, {"正被其他程序占用", "locking"}, {"usermod"}},
        {"held by another program (busy)", QSerialPort::PermissionError, "Device or resource busy", {},
         {"正被其他程序占用"}, {"usermod"}},
        {"missing", QSerialPort::DeviceNotFoundError, "No such file or directory", {}, {"找不到", "拔出"}, {}},
        {"write refused", QSerialPort::WriteError, "Input/output error", {}, {"写串口", "Input/output error"}, {}},
        {"unknown", QSerialPort::UnknownError, "strange", {}, {"出错", "strange"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = Port_Error_Message(dev, c.error, c.reason, c.access);
        EXPECT_TRUE(message.contains(dev)) << message.toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(message.contains(part)) << part.toStdString() << " in " << message.toStdString();
        for (const QString &part : c.never)
            EXPECT_FALSE(message.contains(part)) << part.toStdString() << " in " << message.toStdString();
    }
}

TEST(PortMessages, AStoppedSendSaysHowMuchGotOut) {
    struct Case {
        TSendTally tally;
        QString tail;
    };
    // The tally reads sent, still in the port's buffer, and total. The unsent count is total minus
    // both: 10000 - 3000 - 4096 = 2904. The buffer clause is left out when nothing is buffered,
    // and the unsent clause when sent plus buffered reaches the total.
    const Case cases[] = {
        {{3000, 4096, 10000}, "已发送 3000 / 10000 字节，4096 字节留在串口缓冲区，设备恢复接收后发出，其余 2904 字节没有发送。"},
        {{0, 0, 2}, "已发送 0 / 2 字节，其余 2 字节没有发送。"},
        {{0, 2, 2}, "已发送 0 / 2 字节，2 字节留在串口缓冲区，设备恢复接收后发出。"},
    };
    for (const Case &c : cases) {
        // A 10000 ms limit reads as 10 seconds in the timeout message. The failure message is the
        // given head, then CR LF, then the same tail.
        const QString timeout = Write_Timeout_Message("COM3", c.tally, 10000);
        EXPECT_TRUE(timeout.startsWith("写串口 COM3 超时：设备 10 秒内没有接收数据。")) << timeout.toStdString();
        EXPECT_TRUE(timeout.endsWith(c.tail)) << timeout.toStdString();
        EXPECT_EQ(Write_Failure_Message("写串口 COM3 失败。", c.tally), "写串口 COM3 失败。\r\n" + c.tail);
    }
}

} // namespace
} // namespace tarn
