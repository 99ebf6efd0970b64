/*
 * Shows what scripts plot: each point goes into TPlotData and into a QLineSeries kept at the same
 * index as its series, and a single-shot timer batches the redraws. A refresh takes the time range
 * from the user's zoom or from the window spin box, asks the data for a thinned list of points per
 * series, and sets the axes itself unless the chart is zoomed. The timer interval grows with the
 * measured cost of the last rebuild and paint, so a heavy chart redraws less often. While the page
 * is paused or hidden, refreshes are skipped but points are still recorded.
 */
#include "plot/plot_page.h"
#include "i18n/ui_text.h"

#include "monitor/message_seam.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// This is the upper limit of the window spin box: one week, in seconds.
constexpr int kMaxWindowSeconds = 7 * 24 * 3600;
// Points are drawn per column of this many pixels (the lowest and the highest of each): a
// line of two points per pixel looks no different, and painting costs by the point.
constexpr int kColumnPixels = 2;
// Fewer columns than this would hide the shape of a curve on a narrow chart.
constexpr int kMinColumns = 100;

QString timeText(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(msecs)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Short spans need the milliseconds, long ones the date.
QString axisFormat(double spanMsecs)
{
    if (spanMsecs <= 10'000)
        return QStringLiteral("hh:mm:ss.zzz");
    if (spanMsecs <= 24.0 * 3600 * 1000)
        return QStringLiteral("hh:mm:ss");
    return QStringLiteral("MM-dd hh:mm");
}

// Paints as QChartView does and notes how long it took.
class TTimedChartView : public QChartView {
public:
    // paintNs_ refers to the page's own field, which repaintInterval reads. The view is created as
    // a child of the page, so that field outlives it.
    TTimedChartView(QChart *chart, QWidget *parent, qint64 &paintNs) : QChartView(chart, parent), paintNs_(paintNs) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer t;
        t.start();
        QChartView::paintEvent(event);
        paintNs_ = t.nsecsElapsed();
    }

private:
    qint64 &paintNs_;
};

// This is the default for saveFileQuery_, which the export buttons call to get a file name.
QString defaultSaveFileQuery(QWidget *parent, const QString &title, const QString &proposed, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposed, filter);
}

} // namespace

TPlotPage::TPlotPage(QWidget *parent)
    : QWidget(parent), chart_(new QChart), saveFileQuery_(defaultSaveFileQuery)
{
    setObjectName(QStringLiteral("TabSheet_Plot"));

    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addWidget(new QLabel(TUi::tr("时间范围："), this));
    windowSeconds_ = new QSpinBox(this);
    windowSeconds_->setObjectName(QStringLiteral("SpinEdit_PlotWindow"));
    windowSeconds_->setRange(0, kMaxWindowSeconds);
    // 0 is "every point".
    windowSeconds_->setSpecialValueText(TUi::tr("全部"));
    windowSeconds_->setSuffix(TUi::tr(" 秒"));
    windowSeconds_->setValue(kDefaultWindowSeconds);
    windowSeconds_->setToolTip(TUi::tr("显示最近多少秒的数据，0 为全部数据"));
    strip->addWidget(windowSeconds_);
    pause_ = new QPushButton(TUi::tr("暂停"), this);
    pause_->setObjectName(QStringLiteral("Button_PlotPause"));
    pause_->setCheckable(true);
    pause_->setToolTip(TUi::tr("暂停时数据照常记录"));
    strip->addWidget(pause_);
    resetZoom_ = new QPushButton(TUi::tr("复位缩放"), this);
    resetZoom_->setToolTip(TUi::tr("用鼠标框选放大，右键缩小"));
    strip->addWidget(resetZoom_);
    exportCsv_ = new QPushButton(TUi::tr("导出CSV"), this);
    strip->addWidget(exportCsv_);
    exportPng_ = new QPushButton(TUi::tr("导出PNG"), this);
    strip->addWidget(exportPng_);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("Label_PlotReadout"));
    strip->addWidget(readout_, 1);

    axisX_ = new QDateTimeAxis;
    axisX_->setTitleText(TUi::tr("时间"));
    axisY_ = new QValueAxis;
    axisY_->setTitleText(TUi::tr("数值"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    chart_->legend()->setAlignment(Qt::AlignTop);
    view_ = new TTimedChartView(chart_, this, paintNs_);
    view_->setObjectName(QStringLiteral("ChartView_Plot"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::RectangleRubberBand);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(strip);
    layout->addWidget(view_, 1);

    repaintTimer_ = new QTimer(this);
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(kRepaintMs);
    connect(repaintTimer_, &QTimer::timeout, this, &TPlotPage::refresh);
    // A new window size drops any zoom, because a zoomed refresh keeps the user's range and would
    // ignore the window.
    connect(windowSeconds_, &QSpinBox::valueChanged, this, [this] {
        chart_->zoomReset();
        scheduleRepaint();
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        pause_->setText(on ? TUi::tr("继续") : TUi::tr("暂停"));
        // addPoint ignores the pause, so points keep arriving while paused, and resuming schedules
        // a redraw to catch up on them.
        if (!on)
            scheduleRepaint();
    });
    connect(resetZoom_, &QPushButton::clicked, this, [this] {
        chart_->zoomReset();
        scheduleRepaint();
    });
    // A zoom by the user changes the range: redraw the points at the new scale.
    connect(axisX_, &QDateTimeAxis::rangeChanged, this, [this] {
        // refresh sets the range itself while settingRange_ is true; without this guard, every
        // refresh would schedule the next one.
        if (!settingRange_)
            scheduleRepaint();
    });
    connect(exportCsv_, &QPushButton::clicked, this, &TPlotPage::exportCsvAsked);
    connect(exportPng_, &QPushButton::clicked, this, &TPlotPage::exportPngAsked);
    applyTheme();
}

TPlotPage::~TPlotPage()
{
    // The page unregisters only if it is still the sink, so a sink set later by someone else is
    // left in place.
    if (PlotSink() == this)
        SetPlotSink(nullptr);
}

bool TPlotPage::paused() const { return pause_->isChecked(); }

void TPlotPage::Plot(const UString &series, double value, std::int64_t msecs)
{
    addPoint(QString::fromStdU16String(series), msecs, value);
}

void TPlotPage::Plot_Clear()
{
    // removeSeries hands ownership of the line back to the caller, so each line is deleted here.
    for (QLineSeries *line : lines_) {
        chart_->removeSeries(line);
        delete line;
    }
    lines_.clear();
    data_.clear();
    readout_->clear();
    scheduleRepaint();
}

void TPlotPage::Plot_Clear(const UString &series)
{
    const int index = data_.indexOf(QString::fromStdU16String(series));
    if (index < 0)
        return;
    // lines_ mirrors data_ index for index, so both erase the same index and the later lines stay
    // matched to their series.
    QLineSeries *line = lines_[std::size_t(index)];
    chart_->removeSeries(line);
    delete line;
    lines_.erase(lines_.begin() + index);
    data_.clear(QString::fromStdU16String(series));
    scheduleRepaint();
}

void TPlotPage::addPoint(const QString &series, std::int64_t msecs, double value)
{
    data_.add(series, msecs, value);
    // A new series is appended last in data_, so its index equals lines_.size() and lineFor
    // creates exactly its line.
    lineFor(data_.indexOf(series));
    scheduleRepaint();
}

QLineSeries *TPlotPage::lineFor(int index)
{
    if (std::size_t(index) < lines_.size())
        return lines_[std::size_t(index)];
    auto *line = new QLineSeries;
    line->setName(data_.seriesName(index));
    chart_->addSeries(line);
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    // Hovering over a line shows the stored point nearest the pointer's time, rather than the
    // drawn point.
    connect(line, &QLineSeries::hovered, this, [this, line](const QPointF &point, bool entered) {
        if (entered)
            showReadout(line->name(), point.x());
    });
    lines_.push_back(line);
    return line;
}

int TPlotPage::repaintInterval() const
{
    // The cost is counted in whole milliseconds, so less than 1 ms of work gives 0 and the
    // interval falls back to kRepaintMs; the interval never exceeds 5 seconds.
    const qint64 costMs = (rebuildNs_ + paintNs_) / 1000000;
    return int(std::clamp<qint64>(costMs * kDrawingShareDivisor, kRepaintMs, 5000));
}

// A running timer means a refresh is already due, and that refresh will read every point added
// since.
void TPlotPage::scheduleRepaint()
{
    // One repaint per period however many points arrive in it.
    if (!repaintTimer_->isActive())
        repaintTimer_->start(repaintInterval());
}

void TPlotPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on the refreshes that were skipped while the page was hidden.
    if (stale_)
        scheduleRepaint();
}

void TPlotPage::refresh()
{
    // While paused, nothing is marked stale; un-pausing schedules the catch-up instead.
    if (paused())
        return;
    if (!isVisible()) {
        // Drawing a hidden chart would be wasted work, so showEvent redraws once the page is seen
        // again.
        stale_ = true;
        return;
    }
    stale_ = false;
    QElapsedTimer timer;
    timer.start();
    ++repaints_;
    const bool zoomed = chart_->isZoomed();
    double from, to;
    if (zoomed) {
        // When zoomed, the refresh draws whatever range the user's rubber band left on the axis.
        from = double(axisX_->min().toMSecsSinceEpoch());
        to = double(axisX_->max().toMSecsSinceEpoch());
    } else {
        const auto last = data_.lastMsecs();
        if (!last) {
            for (QLineSeries *line : lines_)
                line->clear();
            return;
        }
        const int seconds = windowSeconds_->value();
        to = double(*last);
        // For example, with a window of 60 s and the newest point at T, from is T-60000. With a
        // window of 0, from is the earliest point of any series, which exists because a last point
        // does.
        from = seconds == 0 ? double(*data_.firstMsecs()) : to - seconds * 1000.0;
        // For example, with points at T-300 and T only, the range becomes T-1000..T instead of
        // being 300 ms wide.
        if (to - from < 1000) // one point, or a burst within a second
            from = to - 1000;
    }
    // For example, a plot area 800 pixels wide gives 400 columns, while one 150 pixels wide would
    // give 75, which is raised to 100.
    const int columns = std::max(kMinColumns, int(chart_->plotArea().width()) / kColumnPixels);
    double low = INFINITY, high = -INFINITY;
    for (int i = 0; i < data_.seriesCount(); ++i) {
        const QList<QPointF> points = data_.pointsToDraw(i, from, to, columns);
        // Only points inside the range set the Y scale; the neighbours just outside it are drawn
        // but not measured.
        for (const QPointF &p : points)
            if (p.x() >= from && p.x() <= to) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        // lineFor returns an existing line here, since addPoint already made one for every series.
        lineFor(i)->replace(points);
    }
    if (!zoomed) {
        settingRange_ = true;
        axisX_->setFormat(axisFormat(to - from));
        axisX_->setRange(QDateTime::fromMSecsSinceEpoch(std::int64_t(from)),
                         QDateTime::fromMSecsSinceEpoch(std::int64_t(to)));
        // If no point falls in the range, low stays above high and the Y axis is left as it was.
        if (low <= high) {
            // The margin adds 5% headroom: 10..20 becomes 9.5..20.5, a flat 0 becomes -1..1, and a
            // flat 200 becomes 190..210.
            const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
            axisY_->setRange(low - margin, high + margin);
        }
        settingRange_ = false;
    }
    // This time is measured here and used by repaintInterval to pace the next refresh.
    rebuildNs_ = timer.nsecsElapsed();
}

void TPlotPage::showReadout(const QString &series, double msecs)
{
    const auto point = data_.nearest(data_.indexOf(series), msecs);
    if (!point)
        return;
    // Showing 15 significant digits gives the value nearly as it is stored.
    readout_->setText(TUi::tr("%1：%2  %3").arg(series, timeText(double(point->msecs)), QString::number(point->value, 'g', 15)));
}

bool TPlotPage::exportCsv(const QString &fileName)
{
    QSaveFile file(fileName);
    // QSaveFile replaces the target file only on commit, so a failed write leaves any existing
    // file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(data_.toCsv()) >= 0 && file.commit())
        return true;
    Show_Message(this, TUi::tr("无法写入文件：%1").arg(fileName), TUi::tr("出错啦"), TMsgDlgType::mtError);
    return false;
}

bool TPlotPage::exportPng(const QString &fileName)
{
    if (view_->grab().save(fileName, "PNG"))
        return true;
    Show_Message(this, TUi::tr("无法写入文件：%1").arg(fileName), TUi::tr("出错啦"), TMsgDlgType::mtError);
    return false;
}

void TPlotPage::exportCsvAsked()
{
    const QString name = saveFileQuery_(this, TUi::tr("导出曲线数据"), QStringLiteral("plot.csv"), TUi::tr("CSV 文件 (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty())
        exportCsv(name);
}

void TPlotPage::exportPngAsked()
{
    const QString name = saveFileQuery_(this, TUi::tr("导出曲线图片"), QStringLiteral("plot.png"), TUi::tr("PNG 图片 (*.png)"));
    if (!name.isEmpty())
        exportPng(name);
}

void TPlotPage::applyTheme()
{
    // The chart draws itself; give it the window's colours so it sits in the dark theme.
    const QPalette pal = palette();
    // A window colour below mid lightness selects the dark chart theme.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    chart_->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart_->setBackgroundBrush(pal.brush(QPalette::Window));
    chart_->legend()->setLabelColor(pal.color(QPalette::WindowText));
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(axisX_), static_cast<QAbstractAxis *>(axisY_)}) {
        axis->setLabelsColor(pal.color(QPalette::WindowText));
        axis->setTitleBrush(pal.brush(QPalette::WindowText));
    }
}

void TPlotPage::changeEvent(QEvent *event)
{
    // The theme is applied again whenever the palette or the style changes, for example on a
    // switch between light and dark.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
    if (event->type() == QEvent::LanguageChange) {
        // The axes are no widgets, so the window's retranslation does not reach them.
        axisX_->setTitleText(TUi::tr("时间"));
        axisY_->setTitleText(TUi::tr("数值"));
    }
    // The event is passed on after the page's own handling, so the base class still sees every
    // change.
    QWidget::changeEvent(event);
}

} // namespace tarn
