/*
 * Tests the text of timestamps and latencies, the capture line format and the format chosen from a
 * file extension, and how the capture writer behaves while running. Records are gathered in memory
 * and written by a timer tick, a block of full flush size is written at once, and a failed write
 * or a vanished folder stops the capture and emits failed once. Timed checks allow two flush
 * intervals plus half a second before giving up.
 */
#include "monitor/capture.h"
#include "monitor/timestamps.h"

#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::Wait_For;

TEST(Timestamps, StampsAndLatency) {
    // 1 January 2026, 12:03:44.125 local (the caller folds the zone in).
    const std::int64_t day = 24LL * 3600 * 1000;
    // Only the time of day reaches the text: (12*60+3)*60+44 = 43424 s and 125 ms past midnight
    // give 12:03:44.125 with a trailing space.
    const std::int64_t ms = 20454 * day + ((12 * 60 + 3) * 60 + 44) * 1000 + 125;
    EXPECT_EQ(Stamp_Text(ms), "12:03:44.125 ");
    EXPECT_EQ(Latency_Text(std::chrono::microseconds(3240)), "+3.2 ms");
    // 3240 µs shows as 3.2 ms and 1500.25 ms shows as 1500.3: one decimal place, with the tie
    // rounded up.
    EXPECT_EQ(Latency_Text(std::chrono::microseconds(1500250)), "+1500.3 ms");

    TMonitorTimestamps stamps;
    EXPECT_EQ(stamps.prefix(), "");
    const auto t0 = TMonitorTimestamps::Clock::now();
    // While stamps are off, the prefix is empty and a send leaves no latency for the next marker.
    stamps.sendEnded(t0); // off: no latency either
    EXPECT_EQ(stamps.receivedMarker(t0 + std::chrono::milliseconds(5)), ">>>");
    stamps.setEnabled(true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $")).match(stamps.prefix()).hasMatch());
    stamps.sendEnded(t0);
    EXPECT_EQ(stamps.receivedMarker(t0 + std::chrono::microseconds(3240)), ">>> +3.2 ms");
    // Only the first block after a send carries the latency.
    EXPECT_EQ(stamps.receivedMarker(t0 + std::chrono::milliseconds(9)), ">>>");
}

TEST(Capture, TextLinesHoldTimeDirectionAndHex) {
    const std::int64_t ms = 20454LL * 24 * 3600 * 1000 + 1000 + 7; // 2026-01-01 00:00:01.007
    const std::uint8_t bytes[] = {0xAA, 0x55, 0x01};
    EXPECT_EQ(Capture_Text_Line(TTrafficDirection::tdReceived, bytes, ms), "2026-01-01 00:00:01.007 RX AA 55 01\r\n");
    // An empty block gives the direction alone, with no space before CRLF.
    EXPECT_EQ(Capture_Text_Line(TTrafficDirection::tdSent, {}, ms), "2026-01-01 00:00:01.007 TX\r\n");
    // The extension is matched without regard to case; anything other than txt, including no
    // extension at all, is raw.
    EXPECT_EQ(Capture_Format_For("a/b.TXT"), TCaptureFormat::cfText);
    EXPECT_EQ(Capture_Format_For("a/b.bin"), TCaptureFormat::cfRaw);
    EXPECT_EQ(Capture_Format_For("a/b"), TCaptureFormat::cfRaw);
}

TEST(Capture, WritesEverythingAndFlushesWithinASecond) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.txt");
    TTrafficCapture capture;
    QString error;
    ASSERT_TRUE(capture.start(path, TCaptureFormat::cfText, error)) << error.toStdString();
    const std::uint8_t bytes[] = {1, 2};
    capture.record(TTrafficDirection::tdSent, bytes, 0);
    EXPECT_EQ(QFile(path).size(), 0); // gathered, not yet written
    // size counts gathered text: a 23-character timestamp, a space, TX, two bytes at three
    // characters each and CRLF, so 23+1+2+6+2 = 34.
    EXPECT_EQ(capture.size(), 34u);
    // Written by the next tick, without a stop.
    ASSERT_TRUE(Wait_For([&] { return QFile(path).size() == 34; }, 2 * TTrafficCapture::kFlushIntervalMs + 500));
    capture.record(TTrafficDirection::tdReceived, bytes, 0);
    // stop writes what is still gathered, so the RX line is in the file without waiting for a
    // tick.
    capture.stop();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "1970-01-01 00:00:00.000 TX 01 02\r\n1970-01-01 00:00:00.000 RX 01 02\r\n");
}

TEST(Capture, AWriteErrorStopsItWithAMessage) {
    TTrafficCapture capture;
    QSignalSpy failed(&capture, &TTrafficCapture::failed);
    QString error;
    // A disk that is always full.
    ASSERT_TRUE(capture.start(QStringLiteral("/dev/full"), TCaptureFormat::cfRaw, error)) << error.toStdString();
    // A block of kFlushSize bytes is written at once, so the failure is met inside record and the
    // capture has already stopped when record returns.
    const std::vector<std::uint8_t> block(TTrafficCapture::kFlushSize, 0x5A);
    capture.record(TTrafficDirection::tdReceived, block, 0);
    EXPECT_FALSE(capture.running());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith("捕获已停止：无法写入 /dev/full"));
    // Later traffic is ignored quietly.
    capture.record(TTrafficDirection::tdReceived, block, 0);
    EXPECT_EQ(failed.size(), 1);
}

TEST(Capture, ARemovedFolderStopsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("gone"));
    TTrafficCapture capture;
    QSignalSpy failed(&capture, &TTrafficCapture::failed);
    QString error;
    ASSERT_TRUE(capture.start(dir.filePath("gone/c.bin"), TCaptureFormat::cfRaw, error));
    // The folder vanishes after start, so the loss is only found when the next tick writes.
    ASSERT_TRUE(QDir(dir.filePath("gone")).removeRecursively());
    const std::uint8_t bytes[] = {1};
    capture.record(TTrafficDirection::tdReceived, bytes, 0);
    ASSERT_TRUE(Wait_For([&] { return failed.size() == 1; }, 2 * TTrafficCapture::kFlushIntervalMs + 500));
    EXPECT_FALSE(capture.running());
    EXPECT_TRUE(failed[0][0].toString().contains("文件已不存在"));
    // A folder that cannot be made at all is refused at the start.
    TTrafficCapture other;
    EXPECT_FALSE(other.start(dir.filePath("gone/c.bin"), TCaptureFormat::cfRaw, error));
    EXPECT_TRUE(error.startsWith("无法创建捕获文件"));
}

} // namespace
} // namespace tarn
