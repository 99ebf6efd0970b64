// The plotted points without a widget: the per-series limit, clearing, what is drawn for a
// range, the nearest point and the CSV export.
#include "plot/plot_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tarn {
namespace {

// 2024-01-02 03:04:05.000 UTC.
constexpr std::int64_t kT0 = 1704164645000;

std::vector<TPlotPoint> pointsOf(const TPlotData &d, int series)
{
    return {d.points(series).begin(), d.points(series).end()};
}

TEST(PlotData, KeepsTheNewestPointsOfEachSeries)
{
    TPlotData d(3);
    for (int i = 0; i < 5; ++i)
        d.add("a", kT0 + i, i);
    d.add("b", kT0 + 10, 7.5);
    ASSERT_EQ(d.seriesCount(), 2);
    EXPECT_EQ(d.seriesName(0), "a");
    EXPECT_EQ(d.seriesName(1), "b");
    EXPECT_EQ(pointsOf(d, 0), (std::vector<TPlotPoint>{{kT0 + 2, 2}, {kT0 + 3, 3}, {kT0 + 4, 4}}));
    EXPECT_EQ(pointsOf(d, 1), (std::vector<TPlotPoint>{{kT0 + 10, 7.5}}));
    EXPECT_EQ(d.firstMsecs(), kT0 + 2);
    EXPECT_EQ(d.lastMsecs(), kT0 + 10);
    EXPECT_EQ(TPlotData::kMaxPointsPerSeries, 100000u);

    // A clock stepped back does not unsort the series.
    d.add("b", kT0 + 5, 1);
    EXPECT_EQ(d.points(1).back(), (TPlotPoint{kT0 + 10, 1}));

    d.clear("a");
    ASSERT_EQ(d.seriesCount(), 1);
    EXPECT_EQ(d.seriesName(0), "b");
    d.clear("nothing");
    EXPECT_EQ(d.seriesCount(), 1);
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.lastMsecs());
    // A cleared series starts again as a new one, last in order.
    d.add("x", kT0, 1);
    d.add("a", kT0, 1);
    EXPECT_EQ(d.indexOf("a"), 1);
}

TEST(PlotData, DrawsFewPointsAsTheyAreAndManyByColumn)
{
    TPlotData d;
    for (int i = 0; i < 10; ++i)
        d.add("a", kT0 + i * 100, i);
    // Points within the range, plus one neighbour on each side so the line reaches the edges.
    QList<QPointF> drawn = d.pointsToDraw(0, double(kT0 + 250), double(kT0 + 550), 100);
    ASSERT_EQ(drawn.size(), 5);
    EXPECT_EQ(drawn.front(), QPointF(double(kT0 + 200), 2));
    EXPECT_EQ(drawn.back(), QPointF(double(kT0 + 600), 6));
    EXPECT_TRUE(d.pointsToDraw(5, 0, 1e15, 10).isEmpty());

    // 10 000 points in 10 columns: a one-point spike and dip survive, at most two points per
    // column and the newest, in time order.
    TPlotData many;
    for (int i = 0; i < 10000; ++i)
        many.add("s", kT0 + i, i == 4321 ? 1000.0 : i == 8765 ? -1000.0 : 0.0);
    drawn = many.pointsToDraw(0, double(kT0), double(kT0 + 9999), 10);
    EXPECT_LE(drawn.size(), 21);
    EXPECT_TRUE(drawn.contains(QPointF(double(kT0 + 4321), 1000.0)));
    EXPECT_TRUE(drawn.contains(QPointF(double(kT0 + 8765), -1000.0)));
    EXPECT_EQ(drawn.front(), QPointF(double(kT0), 0));
    EXPECT_EQ(drawn.back(), QPointF(double(kT0 + 9999), 0));
    for (qsizetype i = 1; i < drawn.size(); ++i)
        EXPECT_LT(drawn[i - 1].x(), drawn[i].x());

    // Every point at one time: nothing to divide into columns.
    TPlotData burst;
    for (int i = 0; i < 50; ++i)
        burst.add("s", kT0, i);
    EXPECT_EQ(burst.pointsToDraw(0, double(kT0), double(kT0), 2).size(), 50);
}

TEST(PlotData, NearestPointInTime)
{
    TPlotData d;
    d.add("a", kT0, 1);
    d.add("a", kT0 + 100, 2);
    d.add("a", kT0 + 300, 3);
    EXPECT_EQ(d.nearest(0, double(kT0 - 50))->value, 1);
    EXPECT_EQ(d.nearest(0, double(kT0 + 60))->value, 2);
    EXPECT_EQ(d.nearest(0, double(kT0 + 250))->value, 3);
    EXPECT_EQ(d.nearest(0, double(kT0 + 1000))->value, 3);
    EXPECT_FALSE(d.nearest(1, double(kT0)));
    EXPECT_FALSE(d.nearest(-1, double(kT0)));
}

TEST(PlotData, CsvHasEveryPointInTimeOrder)
{
    setenv("TZ", "UTC", 1);
    tzset();
    TPlotData d;
    EXPECT_EQ(d.toCsv(), "time,series,value\r\n");
    d.add("温度", kT0 + 5, 23.1);
    d.add("a,\"b\"", kT0, -0.5);
    d.add("温度", kT0 + 1500, 1e-7);
    d.add("a,\"b\"", kT0 + 5, 100000000000);
    EXPECT_EQ(d.toCsv().toStdString(), std::string("time,series,value\r\n"
                                    "2024-01-02 03:04:05.000,\"a,\"\"b\"\"\",-0.5\r\n"
                                    "2024-01-02 03:04:05.005,温度,23.1\r\n"
                                    "2024-01-02 03:04:05.005,\"a,\"\"b\"\"\",1e+11\r\n"
                                    "2024-01-02 03:04:06.500,温度,1e-07\r\n"));
}

} // namespace
} // namespace tarn
