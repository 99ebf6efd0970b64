// The real QSerialPort-backed port against a socat pty pair.
#include "serial/qt_com_port.h"
#include "support/pty_pair.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace tarn {
namespace {

using test::PtyEnd;
using test::PtyPair;
using test::Wait_For;

// Settings for the given path at 115200. Every other field keeps its default.
TComPortSettings On(const std::string &path) {
    TComPortSettings s;
    s.Port = path;
    s.BaudRate = TBaudRate::br115200;
    return s;
}

TEST(QtComPort, ReceivesAndWritesThroughAPty) {
    PtyPair pair;
    ASSERT_TRUE(pair.ok()) << pair.error();
    PtyEnd device(pair.portB());
    ASSERT_TRUE(device.ok());
    TQtComPort port;
    QSignalSpy lamp(&port, &TComPort::connectedChanged);
    QSignalSpy writing(&port, &TComPort::writingChanged);
    port.setSettings(On(pair.portA()));
    port.open();
    ASSERT_TRUE(port.connected());
    // Opening emits connectedChanged exactly once, with true.
    ASSERT_EQ(lamp.count(), 1);
    EXPECT_TRUE(lamp.at(0).at(0).toBool());

    TBytes received;
    // The handler reads exactly the count announced. Bytes may arrive over several signals, so the
    // wait below is for at least three.
    QObject::connect(&port, &TComPort::rxChar, [&](int count) {
        const TBytes got = port.read(count);
        received.insert(received.end(), got.begin(), got.end());
    });
    // The zero byte and 0xFE check that bytes pass through unchanged.
    ASSERT_TRUE(device.write(std::string("\x01\x02\xFE", 3)));
    ASSERT_TRUE(Wait_For([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, (TBytes{0x01, 0x02, 0xFE}));

    EXPECT_EQ(port.write({0x41, 0x00, 0x42}), 3u);
    EXPECT_EQ(device.read(3), std::string("A\0B", 3));
    // One write gives exactly one true followed by one false.
    ASSERT_EQ(writing.count(), 2); // lit for the write, then off
    EXPECT_TRUE(writing.at(0).at(0).toBool());
    EXPECT_FALSE(writing.at(1).at(0).toBool());

    port.close();
    EXPECT_FALSE(port.connected());
    EXPECT_FALSE(lamp.last().at(0).toBool());
    // Writing on a closed port throws EComPort.
    EXPECT_THROW(port.write({0x01}), EComPort);
}

// The open must fail with a non-empty reason and leave the port disconnected.
TEST(QtComPort, OpeningAMissingDeviceThrowsItsReason) {
    TQtComPort port;
    port.setSettings(On("/dev/tarn-no-such-port"));
    try {
        port.open();
        FAIL() << "opened a missing device";
    } catch (const EComPort &e) {
        EXPECT_FALSE(e.message().empty());
    }
    EXPECT_FALSE(port.connected());
}

TEST(QtComPort, APulledDeviceIsReportedOnce) {
    auto pair = std::make_unique<PtyPair>();
    ASSERT_TRUE(pair->ok()) << pair->error();
    TQtComPort port;
    QSignalSpy lost(&port, &TComPort::deviceLost);
    port.setSettings(On(pair->portA()));
    port.open();
    // Destroying the pair removes the other end of the line while the port is still open.
    pair.reset(); // socat goes, and with it the other end of the line
    ASSERT_TRUE(Wait_For([&] { return lost.count() > 0; }));
    // The predicate is never true, so this only pumps events for 300 ms, giving later I/O failures
    // time to emit a second deviceLost.
    Wait_For([] { return false; }, 300); // later failures must not report again
    EXPECT_EQ(lost.count(), 1);
    port.close();
    EXPECT_FALSE(port.connected());
}

// 1.5 stop bits are refused with a message naming the device. The same object then opens once 2
// stop bits are set, so a refused open leaves the port reusable.
TEST(QtComPort, OneAndAHalfStopBitsAreRefusedRatherThanReplaced) {
    PtyPair pair;
    ASSERT_TRUE(pair.ok()) << pair.error();
    TQtComPort port;
    TComPortSettings settings = On(pair.portA());
    settings.StopBits = TStopBits::sbOne5StopBits;
    port.setSettings(settings);
    try {
        port.open();
        FAIL() << "opened with 1.5 stop bits";
    } catch (const EComPort &e) {
        const QString message = QString::fromStdU16String(e.message());
        EXPECT_TRUE(message.contains(QString::fromStdString(pair.portA()))) << message.toStdString();
        EXPECT_TRUE(message.contains("1.5 个停止位")) << message.toStdString();
    }
    EXPECT_FALSE(port.connected());
    settings.StopBits = TStopBits::sbTwoStopBits;
    port.setSettings(settings);
    EXPECT_NO_THROW(port.open());
}

TEST(QtComPort, ADeviceHeldElsewhereIsReportedInTheWindowsLanguage) {
    PtyPair pair;
    ASSERT_TRUE(pair.ok()) << pair.error();
    TQtComPort first, second;
    first.setSettings(On(pair.portA()));
    second.setSettings(On(pair.portA()));
    // The first port holds the device, so the second open must fail. Its message names the path,
    // says another program holds it and labels the system's reason.
    first.open();
    try {
        second.open();
        FAIL() << "opened a device another port holds";
    } catch (const EComPort &e) {
        const QString message = QString::fromStdU16String(e.message());
        EXPECT_TRUE(message.contains(QString::fromStdString(pair.portA()))) << message.toStdString();
        EXPECT_TRUE(message.contains("正被其他程序占用")) << message.toStdString();
        EXPECT_TRUE(message.contains("系统原因")) << message.toStdString();
    }
}

} // namespace
} // namespace tarn
