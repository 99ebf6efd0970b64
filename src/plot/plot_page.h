#pragma once
// The page "数据曲线": one line per plotted series with a legend over a time axis (the last N
// seconds or every point) and an autoscaled value axis. The data keeps coming in while the
// view is paused or hidden. Drawing shares the UI thread with the programmed reply, so it is
// kept cheap and rare: the lines hold only the points that fit the chart's pixel columns, a
// redraw comes at most every 50 ms and never more often than keeps drawing under 5 % of the
// thread's time, and a hidden page is not drawn at all. Zoom with a mouse rectangle (right
// click zooms out), reset with the button; hovering a line reads out the nearest point; all
// points export as CSV, the view as PNG.
#include "plot/plot_data.h"
#include "scripting/libs/plot_sink.h"

#include <QWidget>

#include <functional>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QTimer;
class QValueAxis;

namespace tarn {

class TPlotPage : public QWidget, public TPlotSink {
    Q_OBJECT
public:
    static constexpr int kRepaintMs = 50;
    // Redraws wait at least this many times what the last one took (rebuilding and painting).
    static constexpr int kDrawingShareDivisor = 20;
    static constexpr int kDefaultWindowSeconds = 60;

    explicit TPlotPage(QWidget *parent = nullptr);
    ~TPlotPage() override;

    // The routines' sink: points are stored at once and drawn at the next repaint.
    void Plot(const UString &series, double value, std::int64_t msecs) override;
    void Plot_Clear() override;
    void Plot_Clear(const UString &series) override;
    void addPoint(const QString &series, std::int64_t msecs, double value);

    const TPlotData &data() const { return data_; }
    QChart *chart() const { return chart_; }
    QChartView *chartView() const { return view_; }
    QSpinBox *windowSeconds() const { return windowSeconds_; }
    QPushButton *pauseButton() const { return pause_; }
    QLabel *readout() const { return readout_; }
    bool paused() const;
    // How many times the chart's lines were rebuilt (tests and benchmarks).
    int repaintCount() const { return repaints_; }
    // The wait before the next redraw: kRepaintMs, or longer when drawing is slow.
    int repaintInterval() const;

    // Redraws the lines now (the repaint timer calls it); nothing while paused or hidden.
    void refresh();
    // Shows the point of a series nearest to the time, as the hover read-out does.
    void showReadout(const QString &series, double msecs);
    bool exportCsv(const QString &fileName);
    bool exportPng(const QString &fileName);

    // Asks for the file to write: (parent, title, proposed name, filter) -> chosen name or
    // empty when cancelled. A file dialog by default; tests put their own.
    using SaveFileQuery = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    void setSaveFileQuery(SaveFileQuery query) { saveFileQuery_ = std::move(query); }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRepaint();
    void applyTheme();
    QLineSeries *lineFor(int index);
    void exportCsvAsked();
    void exportPngAsked();

    TPlotData data_;
    QChart *chart_;
    QChartView *view_;
    QDateTimeAxis *axisX_;
    QValueAxis *axisY_;
    std::vector<QLineSeries *> lines_; // parallel to the data's series
    QSpinBox *windowSeconds_;
    QPushButton *pause_;
    QPushButton *resetZoom_;
    QPushButton *exportCsv_;
    QPushButton *exportPng_;
    QLabel *readout_;
    QTimer *repaintTimer_;
    SaveFileQuery saveFileQuery_;
    bool settingRange_ = false;
    bool stale_ = false; // points came while hidden
    int repaints_ = 0;
    qint64 rebuildNs_ = 0, paintNs_ = 0; // what the last redraw took
};

} // namespace tarn
