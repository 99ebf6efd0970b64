#pragma once
// The points scripts plot, by series, kept for the plot page: at most a fixed number per
// series (the oldest dropped first), times in milliseconds since the epoch. No widgets, so the
// page's drawing and the CSV export are testable on their own.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tarn {

struct TPlotPoint {
    std::int64_t msecs;
    double value;
    bool operator==(const TPlotPoint &) const = default;
};

class TPlotData {
public:
    static constexpr std::size_t kMaxPointsPerSeries = 100000;
    explicit TPlotData(std::size_t maxPointsPerSeries = kMaxPointsPerSeries);

    // Appends a point, creating the series at its first point. Times within a series never go
    // back (a clock stepped back stamps the point with the series' last time), so the
    // points stay sorted and are found by binary search.
    void add(const QString &series, std::int64_t msecs, double value);
    void clear();
    void clear(const QString &series);

    // Series in the order of their first point.
    int seriesCount() const { return int(series_.size()); }
    const QString &seriesName(int index) const { return series_[std::size_t(index)].name; }
    const std::deque<TPlotPoint> &points(int index) const { return series_[std::size_t(index)].points; }
    int indexOf(const QString &series) const;
    bool empty() const { return series_.empty(); }
    // The earliest and the latest time over every series; none when nothing is plotted.
    std::optional<std::int64_t> firstMsecs() const;
    std::optional<std::int64_t> lastMsecs() const;

    // The points of one series to draw over [fromMsecs, toMsecs] in `buckets` columns: every
    // point when they are few, else the lowest and the highest of each column (so spikes
    // survive) and the newest; plus the neighbours just outside the range so the line runs to
    // the edges.
    QList<QPointF> pointsToDraw(int index, double fromMsecs, double toMsecs, int buckets) const;
    // The point of a series nearest in time to msecs; none for an unknown or empty series.
    std::optional<TPlotPoint> nearest(int index, double msecs) const;

    // Every point as CSV: the header "time,series,value", then one line per point in time
    // order (local time "yyyy-MM-dd hh:mm:ss.zzz", the series quoted when it needs it, the
    // value in the shortest form that reads back exactly), lines ending with CR LF.
    QByteArray toCsv() const;

private:
    struct Series {
        QString name;
        std::deque<TPlotPoint> points;
    };
    std::size_t max_;
    std::vector<Series> series_;
};

} // namespace tarn
