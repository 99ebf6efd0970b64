#include "monitor/monitor_pane.h"
#include "monitor/monitor_search.h"
#include "monitor/search_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tarn {
namespace {

TBytes Bytes(std::initializer_list<int> values) {
    TBytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

TEST(MonitorSearch, PatternsFromHexOrText) {
    const struct {
        const char *text;
        TSearchKind kind;
        TBytes bytes;
    } cases[] = {
        {"AA 55", TSearchKind::skHex, Bytes({0xAA, 0x55})},
        {"aa55", TSearchKind::skHex, Bytes({0xAA, 0x55})},
        {"A A5 5", TSearchKind::skHex, Bytes({0xAA, 0x55})},
        {"AB", TSearchKind::skANSI, Bytes({0x41, 0x42})},
        {"AB", TSearchKind::skUnicode, Bytes({0x41, 0x00, 0x42, 0x00})},
        {"é", TSearchKind::skUTF8, Bytes({0xC3, 0xA9})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_EQ(Search_Pattern(QString::fromUtf8(c.text), c.kind, error), c.bytes);
        EXPECT_TRUE(error.isEmpty());
    }
    for (const char *bad : {"AA5", "AG", "", "AA,55"}) {
        QString error;
        EXPECT_TRUE(Search_Pattern(QString::fromLatin1(bad), TSearchKind::skHex, error).empty()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

// Two received blocks with a marker before each, 16 bytes a line: AA 55 stands across the
// line break of the first block, across the two blocks, and once inside a line.
struct Traffic {
    TMonitorStorage store;
    TMonitorSearch search{store};
    Traffic() {
        TBytes first(20, 0x00);
        first[15] = 0xAA; // end of line 1
        first[16] = 0x55; // start of line 2
        first[19] = 0xAA; // last byte of the block...
        TBytes second = Bytes({0x55, 0x01, 0xAA, 0x55}); // ...and the first of the next
        store.appendText(u">>>", 1);
        store.appendHex(first, 16, 1);
        store.appendText(u"12:00:00.000 aa 5 5", 2); // a stamped echo: found, but no part of the stream
        store.appendHex(second, 16, 1, true); // its marker in its own record
        search.setPattern(Bytes({0xAA, 0x55}));
    }
};

TEST(MonitorSearch, FindsMatchesAcrossLineBreaksAndBlocks) {
    Traffic t;
    std::vector<TSearchMatch> found;
    for (auto m = t.search.next({0, 0}); m; m = t.search.next({m->entry, m->offset + 1}))
        found.push_back(*m);
    EXPECT_EQ(found, (std::vector<TSearchMatch>{{1, 15}, {1, 19}, {2, 0}, {3, 2}}));
    EXPECT_EQ(t.search.countAll(), 4u);
    // Backwards from the end finds the same, in reverse.
    std::vector<TSearchMatch> back;
    for (auto m = t.search.previous({4, 0}); m; m = t.search.previous(*m))
        back.push_back(*m);
    EXPECT_EQ(back, (std::vector<TSearchMatch>{{3, 2}, {2, 0}, {1, 19}, {1, 15}}));

    // Where they are on screen: lines 1-2 are the first block, 5 the second.
    const auto across = t.search.ranges({1, 15});
    ASSERT_EQ(across.size(), 1u);
    EXPECT_EQ(across[0].from, (TTextPos{1, 45}));
    EXPECT_EQ(across[0].to, (TTextPos{2, 2}));
    const auto between = t.search.ranges({1, 19});
    ASSERT_EQ(between.size(), 2u);
    EXPECT_EQ(between[0].from, (TTextPos{2, 9}));
    EXPECT_EQ(between[1].to, (TTextPos{5, 2}));
    EXPECT_EQ(t.search.rangesIn(5, 5).size(), 2u); // the end of the one between, and 3/2
    // In the echo, from the first digit to the last, the blank inside a pair included.
    const auto echo = t.search.ranges({2, 0});
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].from, (TTextPos{3, 13}));
    EXPECT_EQ(echo[0].to, (TTextPos{3, 19}));
    // Markers, log lines and text that is not whole pairs of hex are never searched.
    TMonitorStorage other;
    TMonitorSearch search(other);
    for (const char16_t *line : {u">>> +3.2 ms", u"aa 5", u"调试 aa 55", u"aa,55", u"12:00:00.000 >>>"})
        other.appendText(line, 0);
    search.setPattern(Bytes({0xAA}));
    EXPECT_EQ(search.countAll(), 0u);
}

TEST(MonitorSearch, SearchBarStepsRoundAndHighlightsInView) {
    TMonitorPane pane;
    pane.clearAll();
    pane.resize(500, 300);
    pane.show();
    pane.appendLine(u">>>", clAqua);
    pane.appendHex(Bytes({0x41, 0x42, 0x00, 0x41, 0x42}), 16, clAqua);
    TSearchBar bar(pane);
    bar.open();
    bar.setKind(TSearchKind::skANSI);
    bar.edit()->setText(QStringLiteral("AB"));
    ASSERT_TRUE(bar.findNext());
    EXPECT_EQ(pane.selectedText(), "41 42");
    ASSERT_TRUE(bar.findNext());
    EXPECT_EQ(pane.selectedText(), "41 42");
    EXPECT_EQ(pane.isHeld(), true);
    // Round to the first again, and back.
    ASSERT_TRUE(bar.findNext());
    ASSERT_TRUE(bar.findPrevious());
    EXPECT_EQ(bar.search().rangesIn(0, 10).size(), 2u);

    bar.edit()->setText(QStringLiteral("43"));
    bar.setKind(TSearchKind::skHex);
    EXPECT_FALSE(bar.findNext());
    EXPECT_EQ(bar.status()->text(), "未找到");
    bar.edit()->setText(QStringLiteral("4"));
    EXPECT_FALSE(bar.findNext());
    EXPECT_NE(bar.status()->text(), "未找到");
}

} // namespace
} // namespace tarn
