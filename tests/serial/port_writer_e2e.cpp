// The port writer over the real port and a pty whose device end stops reading: sending
// never waits, a stall is reported once, and in the end exactly what the device received
// has been reported as accepted.
#include "serial/port_writer.h"
#include "serial/qt_com_port.h"
#include "support/pty_pair.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::PtyEnd;
using test::PtyPair;
using test::Wait_For;

TEST(PortWriter, AStalledDeviceGetsOneReportAndTheCountMatchesWhatItReceived) {
    PtyPair pair;
    ASSERT_TRUE(pair.ok()) << pair.error();
    PtyEnd device(pair.portB());
    ASSERT_TRUE(device.ok());
    TQtComPort port;
    TComPortSettings settings;
    settings.Port = pair.portA();
    settings.BaudRate = TBaudRate::br115200;
    port.setSettings(settings);
    port.open();

    TPortWriter writer(port);
    writer.setTimeoutMs(700);
    QStringList reports;
    QObject::connect(&writer, &TPortWriter::failed, [&](const QString &m) { reports << m; });
    // Far more than the pty pair and socat buffer between them.
    TBytes data(4 * 1024 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    TBytes accepted;
    bool ended = false;
    writer.send(data, {[&](std::span<const std::uint8_t> piece) { accepted.insert(accepted.end(), piece.begin(), piece.end()); },
                       [&](TPortWriter::TSendEnd, std::size_t, std::size_t) { ended = true; }});
    EXPECT_TRUE(writer.busy()) << "send returns while the device has not read";

    ASSERT_TRUE(Wait_For([&] { return !reports.isEmpty(); }, 20000));
    Wait_For([] { return false; }, 1500);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("已发送 %1 / %2 字节").arg(accepted.size()).arg(data.size())))
        << reports[0].toStdString();
    EXPECT_LT(accepted.size(), data.size());

    // The device reads again: everything it gets was reported, in order, and nothing the
    // port had taken was thrown away.
    std::string received;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::string got = device.read(1 << 20, 50);
        if (!got.empty()) {
            received += got;
            quiet.restart();
        }
    }
    ASSERT_TRUE(Wait_For([&] { return ended; }, 5000))
        << "accepted " << accepted.size() << " received " << received.size() << " unsent " << writer.unsentBytes()
        << " in port " << port.pendingBytes();
    ASSERT_EQ(received.size(), accepted.size());
    EXPECT_TRUE(std::equal(accepted.begin(), accepted.end(), data.begin()));
    EXPECT_TRUE(std::equal(received.begin(), received.end(), reinterpret_cast<const char *>(data.data())));
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
} // namespace tarn
