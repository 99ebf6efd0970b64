/*
 * Keeps plot points per series in bounded deques sorted by time, so range lookups use binary
 * search. Drawing thins a range to the lowest and highest point of each column, plus the edge
 * neighbours. Hovering finds the nearest point, and export merges all series into one time-ordered
 * CSV. A series' index is its position in series_, and that index shifts down when an earlier
 * series is cleared.
 */
#include "plot/plot_data.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace tarn {

namespace {

using Points = std::deque<TPlotPoint>;

// This binary search is correct only because add never lets the times in a series decrease.
Points::const_iterator firstAtOrAfter(const Points &points, double msecs)
{
    return std::lower_bound(points.begin(), points.end(), msecs,
                            [](const TPlotPoint &p, double t) { return double(p.msecs) < t; });
}

QPointF drawn(const TPlotPoint &p) { return QPointF(double(p.msecs), p.value); }

// Quotes a field only when it holds a comma, a quote or a line break, and doubles any inner
// quotes, so a"b is written as "a""b".
QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

} // namespace

// A limit of 0 would leave no room for any point, so the limit is raised to 1.
TPlotData::TPlotData(std::size_t maxPointsPerSeries) : max_(std::max<std::size_t>(1, maxPointsPerSeries)) {}

int TPlotData::indexOf(const QString &series) const
{
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i].name == series)
            return int(i);
    return -1;
}

void TPlotData::add(const QString &series, std::int64_t msecs, double value)
{
    int index = indexOf(series);
    if (index < 0) {
        series_.push_back(Series{series, {}});
        index = int(series_.size()) - 1;
    }
    Points &points = series_[std::size_t(index)].points;
    // For example, if the last time is 5000 and the new point is stamped 4990, the new point is
    // stored at 5000.
    if (!points.empty())
        msecs = std::max(msecs, points.back().msecs);
    if (points.size() >= max_)
        points.pop_front();
    points.push_back(TPlotPoint{msecs, value});
}

void TPlotData::clear() { series_.clear(); }

void TPlotData::clear(const QString &series)
{
    const int index = indexOf(series);
    // Later series move down one index, so any list kept in parallel with the series must erase
    // the same index.
    if (index >= 0)
        series_.erase(series_.begin() + index);
}

std::optional<std::int64_t> TPlotData::firstMsecs() const
{
    std::optional<std::int64_t> first;
    for (const Series &s : series_)
        if (!s.points.empty() && (!first || s.points.front().msecs < *first))
            first = s.points.front().msecs;
    return first;
}

std::optional<std::int64_t> TPlotData::lastMsecs() const
{
    std::optional<std::int64_t> last;
    for (const Series &s : series_)
        if (!s.points.empty() && (!last || s.points.back().msecs > *last))
            last = s.points.back().msecs;
    return last;
}

QList<QPointF> TPlotData::pointsToDraw(int index, double fromMsecs, double toMsecs, int buckets) const
{
    QList<QPointF> out;
    if (index < 0 || index >= seriesCount() || toMsecs < fromMsecs)
        return out;
    const Points &points = series_[std::size_t(index)].points;
    auto begin = firstAtOrAfter(points, fromMsecs);
    auto end = std::upper_bound(begin, points.end(), toMsecs,
                                [](double t, const TPlotPoint &p) { return t < double(p.msecs); });
    if (begin != points.begin())
        out.append(drawn(*(begin - 1)));
    buckets = std::max(1, buckets);
    const auto inRange = end - begin;
    // Thinning is skipped when it would save little (at most two points per column), or when the
    // range has no width to divide into columns.
    if (inRange <= 2 * buckets || !(toMsecs > fromMsecs)) {
        for (auto it = begin; it != end; ++it)
            out.append(drawn(*it));
    } else {
        const double width = (toMsecs - fromMsecs) / buckets;
        auto it = begin;
        while (it != end) {
            // The column of the point at `it`; the column ends before its right edge.
            const int column = std::min(buckets - 1, int((double(it->msecs) - fromMsecs) / width));
            const double edge = fromMsecs + width * (column + 1);
            auto low = it, high = it;
            // The last column takes every remaining point, so rounding at its right edge cannot
            // open a fifth column.
            for (++it; it != end && (double(it->msecs) < edge || column == buckets - 1); ++it) {
                if (it->value < low->value)
                    low = it;
                if (it->value > high->value)
                    high = it;
            }
            // In time order, each point once.
            out.append(drawn(*std::min(low, high)));
            if (low != high)
                out.append(drawn(*std::max(low, high)));
        }
        // The newest point in range is kept even when it was neither a column's lowest nor its
        // highest point.
        if (out.back() != drawn(*(end - 1)))
            out.append(drawn(*(end - 1)));
    }
    // One point past the range, like the one before it, lets the line run to the edges of the
    // chart.
    if (end != points.end())
        out.append(drawn(*end));
    return out;
}

std::optional<TPlotPoint> TPlotData::nearest(int index, double msecs) const
{
    if (index < 0 || index >= seriesCount())
        return std::nullopt;
    const Points &points = series_[std::size_t(index)].points;
    if (points.empty())
        return std::nullopt;
    auto it = firstAtOrAfter(points, msecs);
    if (it == points.end())
        return points.back();
    // On a tie in distance, the earlier point wins.
    if (it != points.begin() && msecs - double((it - 1)->msecs) <= double(it->msecs) - msecs)
        --it;
    return *it;
}

QByteArray TPlotData::toCsv() const
{
    // A merge of the series by time; equal times keep the order of the series.
    struct Row {
        std::int64_t msecs;
        int series;
        double value;
    };
    std::vector<Row> rows;
    std::size_t total = 0;
    for (const Series &s : series_)
        total += s.points.size();
    rows.reserve(total);
    for (int i = 0; i < seriesCount(); ++i)
        for (const TPlotPoint &p : series_[std::size_t(i)].points)
            rows.push_back(Row{p.msecs, i, p.value});
    // stable_sort keeps rows with equal times in series order, because the rows were filled one
    // series after another.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.msecs < b.msecs; });

    std::vector<QByteArray> names;
    for (const Series &s : series_)
        names.push_back(csvField(s.name));
    QByteArray csv = "time,series,value\r\n";
    csv.reserve(qsizetype(total * 40 + 32));
    const QLocale c = QLocale::c();
    for (const Row &r : rows) {
        // fromMSecsSinceEpoch gives local time, so the export shows the machine's time zone.
        csv += QDateTime::fromMSecsSinceEpoch(r.msecs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        csv += ',';
        csv += names[std::size_t(r.series)];
        csv += ',';
        // The C locale keeps the decimal point a dot, which a comma-separated field needs. The
        // shortest form reads back as the same double.
        csv += c.toString(r.value, 'g', QLocale::FloatingPointShortest).toLatin1();
        csv += "\r\n";
    }
    return csv;
}

} // namespace tarn
