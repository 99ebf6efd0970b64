#include "monitor/monitor_storage.h"

#include "codec/hex_codec.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

// Readable failures for texts and lists of them.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace tarn {
namespace {

TBytes Counting(std::size_t n, std::uint8_t from = 0) {
    TBytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

QStringList Lines(const TMonitorStorage &s, qsizetype from = 0) {
    QStringList out;
    for (qsizetype i = from; i < s.lineCount(); ++i)
        out << s.lineText(i);
    return out;
}

// What the pane showed before it kept bytes: ToHex_BYTE's text split at its line breaks.
QStringList Hex_Lines(const TBytes &bytes, std::uint16_t columns) {
    const std::uint16_t saved = G_BCount;
    G_BCount = columns;
    const UString hex = ToHex_BYTE(bytes, 16, u" ");
    G_BCount = saved;
    return QString::fromStdU16String(hex).split(QStringLiteral("\r\n"));
}

TEST(MonitorStorage, HexLinesAreThoseOfToHexByte) {
    const struct {
        std::size_t n;
        std::uint16_t columns;
    } cases[] = {{0, 16}, {3, 16}, {16, 16}, {17, 16}, {20, 16}, {32, 16}, {16, 8}, {1500, 1000}, {40, 0}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " bytes at " << c.columns << " columns");
        TMonitorStorage s;
        const TBytes bytes = Counting(c.n, 0xF0);
        s.appendHex(bytes, c.columns, 3);
        EXPECT_EQ(Lines(s), Hex_Lines(bytes, c.columns));
        for (qsizetype i = 0; i < s.lineCount(); ++i) {
            EXPECT_EQ(s.lineLength(i), s.lineText(i).size());
            EXPECT_TRUE(s.lineIsAscii(i));
            EXPECT_EQ(s.lineColour(i), 3);
        }
    }
}

TEST(MonitorStorage, TextAndHexEntriesInterleave) {
    TMonitorStorage s;
    s.appendText(u">>>", 1);
    s.appendHex(Counting(20), 16, 1);
    s.appendText(u"中文 aa", 2);
    s.appendText(u"", 2);
    EXPECT_EQ(Lines(s), (QStringList{">>>", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "10 11 12 13",
                                     "中文 aa", ""}));
    EXPECT_FALSE(s.lineIsAscii(3));
    EXPECT_EQ(s.lineLength(3), 5);
    EXPECT_EQ(s.entryOfLine(2), 1u);
    EXPECT_EQ(s.entryOfLine(3), 2u);
    EXPECT_EQ(s.entry(1).firstLine, 1);
}

TEST(MonitorStorage, AMarkedBlockShowsItsMarkerFirst) {
    TMonitorStorage s;
    s.appendHex(Counting(20), 16, 1, true);
    s.appendHex({}, 16, 1, true);
    EXPECT_EQ(Lines(s), (QStringList{">>>", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "10 11 12 13", ">>>", ""}));
    EXPECT_EQ(s.lineLength(0), 3);
    EXPECT_EQ(s.lineLength(2), 11);
    EXPECT_EQ(s.entry(0).firstLine, 1); // the data's first line
    EXPECT_EQ(s.entryOfLine(0), 0u);
    EXPECT_EQ(s.entryOfLine(3), 1u);
    // A read of a single byte costs its record and the byte.
    TMonitorStorage small;
    for (int i = 0; i < 100000; ++i)
        small.appendHex(Counting(1), 16, 0, true);
    EXPECT_LE(small.storageBytes(), 100000u * (24 + 1) + 1048576);
}

TEST(MonitorStorage, KeepsAboutOneByteForEveryReceivedByte) {
    // A flood as the receive path stores it: a marker line and a 4 KiB block each time.
    TMonitorStorage s;
    const TBytes block = Counting(4096);
    const std::size_t blocks = 2560; // 10 MiB
    for (std::size_t i = 0; i < blocks; ++i) {
        s.appendText(u">>>", 0);
        s.appendHex(block, 16, 0);
    }
    // The records and markers add about 1 %; the last chunk (1 MiB) is partly empty.
    const double data = static_cast<double>(blocks * block.size());
    EXPECT_LE(static_cast<double>(s.storageBytes()), data * 1.02 + 1048576.0);
    EXPECT_GE(static_cast<double>(s.storageBytes()), data);
}

TEST(MonitorStorage, PastTheLimitTheOldestGoAndOneLineSaysHowMuch) {
    const std::size_t limit = 64 * 1024;
    TMonitorStorage s(limit);
    std::uint64_t appended = 0;
    for (int i = 0; i < 1000; ++i) {
        s.appendText(u">>>", 0);
        s.appendHex(Counting(100, static_cast<std::uint8_t>(i)), 16, 1);
        appended += 3 + 100;
        ASSERT_LE(s.storageBytes(), limit + 4096 + 64 * 24) << "after block " << i;
    }
    ASSERT_GT(s.droppedBytes(), 0u);
    EXPECT_EQ(s.lineText(0), TMonitorStorage::droppedText(s.droppedBytes()));
    // What is left is exactly the newest traffic, whole entries, after the dropped bytes.
    std::uint64_t kept = 0;
    for (std::size_t e = 0; e < s.entryCount(); ++e)
        kept += s.entry(e).data.size();
    EXPECT_EQ(kept + s.droppedBytes(), appended);
    EXPECT_EQ(Lines(s).mid(Lines(s).size() - 8), (QStringList{">>>"} + Hex_Lines(Counting(100, 231), 16)));
    qsizetype lines = 1;
    for (std::size_t e = 0; e < s.entryCount(); ++e)
        lines += s.entry(e).hex ? 7 : 1;
    EXPECT_EQ(s.lineCount(), lines);
    EXPECT_EQ(s.entry(0).firstLine, 1);

    s.clear();
    EXPECT_EQ(s.storageBytes(), 0u);
    EXPECT_EQ(s.lineCount(), 0);
    EXPECT_EQ(s.droppedBytes(), 0u);
}

TEST(MonitorStorage, ABlockLargerThanAChunkIsKeptWhole) {
    TMonitorStorage s(64 * 1024);
    const TBytes big = Counting(200000);
    s.appendHex(big, 1000, 0);
    EXPECT_EQ(s.lineCount(), 200);
    EXPECT_EQ(s.lineText(199), Hex_Lines(big, 1000).back());
    EXPECT_EQ(s.droppedBytes(), 0u);
    // The next block needs a chunk of its own, which leaves the big block past the limit:
    // it goes, whole.
    s.appendHex(Counting(5000), 0, 0);
    EXPECT_EQ(s.droppedBytes(), big.size());
    ASSERT_EQ(s.lineCount(), 2);
    EXPECT_EQ(s.lineText(0), TMonitorStorage::droppedText(big.size()));
    EXPECT_EQ(s.lineText(1), Hex_Lines(Counting(5000), 0).front());
}

} // namespace
} // namespace tarn
