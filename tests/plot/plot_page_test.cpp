// The plot page on the offscreen platform: lines and legend per series, the time window,
// pause, clearing, repaints gathered per period, zoom and reset, the hover read-out, the theme
// and the CSV and PNG exports.
#include "plot/plot_page.h"

#include "monitor/message_seam.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::Wait_For;

// The same millisecond time base as in the plot data tests; every point is placed at an offset
// from it.
constexpr std::int64_t kT0 = 1704164645000;

// The page is shown at a fixed size so the chart has a plot area. A hidden page does not repaint,
// as one test below shows.
class PlotPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.resize(800, 500);
        page.show();
        QApplication::processEvents();
    }
    QList<QLineSeries *> lines() const
    {
        QList<QLineSeries *> out;
        // qobject_cast gives nullptr for any series that is not a QLineSeries; the tests expect
        // every series to be a line.
        for (QAbstractSeries *s : page.chart()->series())
            out << qobject_cast<QLineSeries *>(s);
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (QLineSeries *l : lines())
            out << l->name();
        return out;
    }
    // Takes the first axis of each direction, so the chart must already have one.
    QDateTimeAxis *axisX() const { return qobject_cast<QDateTimeAxis *>(page.chart()->axes(Qt::Horizontal).at(0)); }
    QValueAxis *axisY() const { return qobject_cast<QValueAxis *>(page.chart()->axes(Qt::Vertical).at(0)); }
    QPushButton *button(const QString &text) const
    {
        // Buttons are found by their visible label. If none matches, a failure is recorded and
        // nullptr is returned, so the caller's click then crashes the test instead of passing
        // quietly.
        for (QPushButton *b : page.findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // Waits for the next repaint.
    void repainted()
    {
        // Repaints are gathered per period, so a Plot call alone does not raise the count. This
        // waits up to 2000 ms for the count to pass its present value, and fails the test if no
        // repaint comes.
        const int before = page.repaintCount();
        ASSERT_TRUE(Wait_For([&] { return page.repaintCount() > before; }, 2000));
    }

    TRecordingMessageSeam seam;
    TPlotPage page;
};

TEST_F(PlotPageTest, OneLinePerSeriesOverTheLastMinute)
{
    // The window spinner defaults to 60 seconds; 0 is its minimum and shows the special text
    // instead of a number.
    EXPECT_EQ(page.windowSeconds()->value(), 60);
    EXPECT_EQ(page.windowSeconds()->minimum(), 0);
    EXPECT_EQ(page.windowSeconds()->specialValueText(), "全部");
    // Two minutes of a temperature and a counter, fed as the routines do.
    for (int s = 0; s <= 120; ++s) {
        // 121 points per series, one per second, for s from 0 to 120.
        page.Plot(u"温度", 20 + s / 10.0, kT0 + s * 1000);
        page.Plot(u"计数", s, kT0 + s * 1000);
    }
    repainted();
    EXPECT_EQ(names(), (QStringList{"温度", "计数"}));
    const auto markers = page.chart()->legend()->markers();
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0]->label(), "温度");
    EXPECT_TRUE(page.chart()->legend()->isVisible());

    // The axis shows the last 60 seconds; the lines run from just before it to the end.
    EXPECT_EQ(axisX()->min().toMSecsSinceEpoch(), kT0 + 60000);
    EXPECT_EQ(axisX()->max().toMSecsSinceEpoch(), kT0 + 120000);
    QLineSeries *counter = lines()[1];
    // The counter line has 61 points, s = 60 to 120, inside the window, plus the neighbour at s =
    // 59 just before it. That gives 62. There is no neighbour after the last point.
    EXPECT_EQ(counter->count(), 62);
    EXPECT_EQ(counter->at(0), QPointF(double(kT0 + 59000), 59));
    EXPECT_EQ(counter->at(61), QPointF(double(kT0 + 120000), 120));
    // The value axis fits what is in view, both series.
    EXPECT_LT(axisY()->min(), 26.0);
    EXPECT_GT(axisY()->max(), 120.0);
    EXPECT_GT(axisY()->min(), 20.0);

    // 0 shows every point.
    page.windowSeconds()->setValue(0);
    repainted();
    EXPECT_EQ(axisX()->min().toMSecsSinceEpoch(), kT0);
    EXPECT_EQ(counter->count(), 121);
    EXPECT_LT(axisY()->min(), 20.0);
}

TEST_F(PlotPageTest, PausedTheDataKeepsComing)
{
    page.Plot(u"a", 1, kT0);
    repainted();
    // Pausing stops drawing but not storing, which the checks after the wait show.
    page.pauseButton()->click();
    EXPECT_TRUE(page.paused());
    EXPECT_EQ(page.pauseButton()->text(), "继续");
    const int repaints = page.repaintCount();
    for (int i = 1; i <= 5; ++i)
        page.Plot(u"a", i, kT0 + i * 100);
    page.Plot(u"b", 9, kT0 + 600);
    QApplication::processEvents();
    // The condition never holds, so this only lets timers and events run for three repaint
    // periods; the result is ignored.
    Wait_For([] { return false; }, 3 * TPlotPage::kRepaintMs);
    // No repaint while paused. The line still shows its one point, but the data holds all six, and
    // series b exists in the data though it has no line yet.
    EXPECT_EQ(page.repaintCount(), repaints);
    EXPECT_EQ(lines()[0]->count(), 1);
    EXPECT_EQ(page.data().points(0).size(), 6u);
    EXPECT_EQ(page.data().indexOf("b"), 1);

    // Resuming triggers a repaint with everything that arrived meanwhile, including the new
    // series.
    page.pauseButton()->click();
    EXPECT_EQ(page.pauseButton()->text(), "暂停");
    repainted();
    EXPECT_EQ(lines()[0]->count(), 6);
    EXPECT_EQ(lines()[1]->count(), 1);
}

TEST_F(PlotPageTest, AHiddenPageDrawsWhenShown)
{
    // Hidden before any point arrives, so the repaint count must stay at zero.
    page.hide();
    page.Plot(u"a", 1, kT0);
    page.Plot(u"a", 2, kT0 + 10);
    Wait_For([] { return false; }, 3 * TPlotPage::kRepaintMs);
    EXPECT_EQ(page.repaintCount(), 0);
    EXPECT_EQ(page.data().points(0).size(), 2u);
    page.show();
    repainted();
    EXPECT_EQ(lines()[0]->count(), 2);
    // The gathering period is never shorter than kRepaintMs.
    EXPECT_GE(page.repaintInterval(), TPlotPage::kRepaintMs);
}

TEST_F(PlotPageTest, ABurstOfPointsIsOneRepaint)
{
    // 4000 points alternating between two series, 2000 each, one millisecond apart.
    for (int i = 0; i < 4000; ++i)
        page.Plot(i % 2 ? u"x" : u"y", i, kT0 + i);
    // Plot never repaints during the call; the whole burst waits for the next period.
    EXPECT_EQ(page.repaintCount(), 0);
    repainted();
    EXPECT_EQ(page.repaintCount(), 1);
    // Drawn per pixel column, not point by point.
    EXPECT_LE(lines()[0]->count(), 2 * std::max(200, int(page.chart()->plotArea().width())) + 3);
}

TEST_F(PlotPageTest, ClearingOneSeriesOrAll)
{
    page.Plot(u"a", 1, kT0);
    page.Plot(u"b", 2, kT0);
    page.Plot(u"c", 3, kT0);
    repainted();
    // Clearing b removes its line; clearing a name that was never plotted changes nothing.
    page.Plot_Clear(u"b");
    page.Plot_Clear(u"not plotted");
    EXPECT_EQ(names(), (QStringList{"a", "c"}));
    EXPECT_EQ(page.data().seriesCount(), 2);
    // Points after a clear draw on the right line.
    page.Plot(u"c", 4, kT0 + 10);
    repainted();
    // After b goes, c is the second line, and its new point joins the existing one, giving 2.
    EXPECT_EQ(lines()[1]->count(), 2);
    // Clearing everything also empties the legend.
    page.Plot_Clear();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(page.data().empty());
    EXPECT_TRUE(page.chart()->legend()->markers().isEmpty());
}

TEST_F(PlotPageTest, AZoomStaysUntilReset)
{
    for (int i = 0; i <= 100; ++i)
        page.Plot(u"a", i, kT0 + i * 100);
    repainted();
    // Zooms into a 50 by 50 pixel square at the plot's centre. The points span 10 seconds, so the
    // zoomed right edge falls before that.
    page.chart()->zoomIn(QRectF(page.chart()->plotArea().center(), QSizeF(50, 50)));
    ASSERT_TRUE(page.chart()->isZoomed());
    const QDateTime zoomedMax = axisX()->max();
    EXPECT_LT(zoomedMax.toMSecsSinceEpoch(), kT0 + 10000);
    // A point far outside the zoom, at 20 seconds with value 500, must move neither axis while
    // zoomed.
    page.Plot(u"a", 500, kT0 + 20000);
    repainted();
    EXPECT_EQ(axisX()->max(), zoomedMax);
    EXPECT_LT(axisY()->max(), 500);

    // After a reset the axes follow the data again: the time axis reaches the new point and the
    // value axis covers 500.
    button("复位缩放")->click();
    repainted();
    EXPECT_FALSE(page.chart()->isZoomed());
    EXPECT_EQ(axisX()->max().toMSecsSinceEpoch(), kT0 + 20000);
    EXPECT_GT(axisY()->max(), 500);
}

TEST_F(PlotPageTest, HoveringALineReadsOutTheNearestPoint)
{
    page.Plot(u"温度", 23.5, kT0);
    page.Plot(u"温度", 24.25, kT0 + 1000);
    repainted();
    // Read-out format: the series name, the point's time with milliseconds, two spaces and the
    // stored value, not the hovered one.
    const QString expected =
        "温度：" + QDateTime::fromMSecsSinceEpoch(kT0 + 1000).toString("hh:mm:ss.zzz") + "  24.25";
    // The chart reports a position on the line; the read-out is the stored point nearest to it.
    emit lines()[0]->hovered(QPointF(double(kT0 + 800), 24.1), true);
    EXPECT_EQ(page.readout()->text(), expected);
    // A hover that ends keeps the last read-out; it neither clears it nor jumps to the point
    // nearer this position.
    emit lines()[0]->hovered(QPointF(double(kT0 + 100), 23.6), false);
    EXPECT_EQ(page.readout()->text(), expected);
}

TEST_F(PlotPageTest, FollowsTheWindowsTheme)
{
    // The theme is chosen from the page's palette. A dark window colour gives the dark theme, and
    // the background and legend labels take the palette's window and text colours.
    QPalette dark = page.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    page.setPalette(dark);
    EXPECT_EQ(page.chart()->theme(), QChart::ChartThemeDark);
    EXPECT_EQ(page.chart()->backgroundBrush().color(), QColor(30, 30, 30));
    EXPECT_EQ(page.chart()->legend()->labelColor(), QColor(Qt::white));
    // Changing only those two colours back to light switches the theme again, and the axis labels
    // follow the text colour.
    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    page.setPalette(light);
    EXPECT_EQ(page.chart()->theme(), QChart::ChartThemeLight);
    EXPECT_EQ(axisX()->labelsColor(), QColor(Qt::black));
}

TEST_F(PlotPageTest, ExportsEveryPointAsCsvAndTheViewAsPng)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // More points than the 60-second view shows: the CSV has them all.
    for (int s = 0; s < 300; ++s)
        page.Plot(u"v", s, kT0 + s * 1000);
    repainted();
    QStringList asked;
    QString answer = dir.filePath("points.csv");
    // Replaces the file dialog. It records title, proposed name and filter, and returns answer; an
    // empty answer acts as a cancel.
    page.setSaveFileQuery([&](QWidget *, const QString &title, const QString &proposed, const QString &filter) {
        asked << title + "|" + proposed + "|" + filter;
        return answer;
    });
    button("导出CSV")->click();
    QFile csv(answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    // Rows end in CR LF, so splitting on LF leaves a CR on each row and an empty piece after the
    // last: 1 header plus 300 points plus 1 makes 302.
    ASSERT_EQ(rows.size(), 302); // header, 300 points, the empty rest after the last line end
    EXPECT_EQ(rows[0], "time,series,value\r");
    EXPECT_TRUE(rows[1].endsWith(",v,0\r"));
    EXPECT_TRUE(rows[300].endsWith(",v,299\r"));
    EXPECT_EQ(asked.value(0), "导出曲线数据|plot.csv|CSV 文件 (*.csv)");

    answer = dir.filePath("view.png");
    button("导出PNG")->click();
    const QImage image(answer);
    // The PNG has the chart view's size in pixels.
    EXPECT_EQ(image.size(), page.chartView()->size());

    // Cancelled: nothing written, nothing said.
    answer.clear();
    // An empty answer writes nothing and reports nothing, so the seam stays empty.
    button("导出CSV")->click();
    EXPECT_TRUE(seam.records.empty());
    // A file that cannot be written is reported.
    answer = dir.filePath("missing/points.csv");
    button("导出CSV")->click();
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_EQ(seam.records[0].caption, "出错啦");
    EXPECT_EQ(seam.records[0].text, "无法写入文件：" + answer);
}

TEST_F(PlotPageTest, KeepsAHundredThousandPointsPerSeries)
{
    // Five more points than the per-series limit: the oldest five go, so the first value kept is
    // 5. Series b is counted on its own.
    for (int i = 0; i < 100005; ++i)
        page.Plot(u"a", i, kT0 + i);
    page.Plot(u"b", 1, kT0);
    EXPECT_EQ(page.data().points(0).size(), 100000u);
    EXPECT_EQ(page.data().points(0).front().value, 5);
    EXPECT_EQ(page.data().points(1).size(), 1u);
}

} // namespace
} // namespace tarn
