// The plot page at its rated load, 1 000 points per second over 4 series:
//   - the reply path: COM_Receive (recompiled each time, as the window runs it) decoding a
//     frame into 4 values and plotting them, with the points going to a live plot page
//     against the same script with no sink (the calls made, the points dropped) and against
//     the script without the Plot calls;
//   - one repaint of the page holding what an hour at that rate leaves (4 x 100 000 points,
//     the per-series limit), for the 60-second view and for "every point";
//   - adding a point to a full series (the oldest dropped);
//   - the whole at the rated load on the event loop for 20 seconds: the UI thread's time
//     split between the replies and the drawing.
// Run with QT_QPA_PLATFORM=offscreen; see bench/README.md.
#include "plot/plot_page.h"
#include "scripting/libs/plot_sink.h"
#include "scripting/script_host_setup.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <ctime>

namespace tarn {
namespace {

constexpr std::int64_t kT0 = 1704164645000;
// Points per second and series at the rated load.
constexpr int kRatePerSeries = 250;

const char16_t *const kPlotting = u"function COM_Receive(B)\r\n"
                                  u"begin\r\n"
                                  u"  Plot('a', B[0]);\r\n"
                                  u"  Plot('b', B[1]);\r\n"
                                  u"  Plot('c', B[2] * 256 + B[3]);\r\n"
                                  u"  Plot('d', B[4] / 10);\r\n"
                                  u"  SetLength(B, 0);\r\n"
                                  u"  Result := B;\r\n"
                                  u"end;\r\n";
// The same decoding into locals, nothing plotted.
const char16_t *const kDecodingOnly = u"function COM_Receive(B)\r\n"
                                      u"var v1, v2, v3, v4;\r\n"
                                      u"begin\r\n"
                                      u"  v1 := B[0];\r\n"
                                      u"  v2 := B[1];\r\n"
                                      u"  v3 := B[2] * 256 + B[3];\r\n"
                                      u"  v4 := B[4] / 10;\r\n"
                                      u"  SetLength(B, 0);\r\n"
                                      u"  Result := B;\r\n"
                                      u"end;\r\n";

const TBytes kFrame{0x01, 0x02, 0x03, 0x04, 0xE6, 0x00, 0x00};

// The page as the window shows it, with the hour up to now at the rated load behind it (so
// the points the replies plot now extend it, and the last minute is a full minute).
TPlotPage &FullPage()
{
    static TPlotPage *page = [] {
        auto *p = new TPlotPage;
        p->resize(700, 380);
        p->show();
        const int seconds = 3600;
        const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - seconds * 1000;
        for (int i = 0; i < seconds * kRatePerSeries; ++i) {
            const std::int64_t t = start + std::int64_t(i) * 1000 / kRatePerSeries;
            p->addPoint(QStringLiteral("a"), t, i % 256);
            p->addPoint(QStringLiteral("b"), t, (i * 7) % 100);
            p->addPoint(QStringLiteral("c"), t, 230 + i % 50);
            p->addPoint(QStringLiteral("d"), t, (i % 1000) / 10.0);
        }
        QApplication::processEvents();
        return p;
    }();
    return *page;
}

void runReplies(benchmark::State &state, const char16_t *source, TPlotSink *sink)
{
    TProgramScripter scripter;
    SetPlotSink(sink);
    for (auto _ : state)
        benchmark::DoNotOptimize(scripter.Run_Routine(u"COM_Receive", source, kFrame));
    SetPlotSink(nullptr);
}

void BM_Reply_PlotToPage(benchmark::State &state)
{
    TPlotPage &page = FullPage();
    runReplies(state, kPlotting, &page);
    // The points went in; drawing them waits for the repaint period.
    QApplication::processEvents();
}
void BM_Reply_PlotNoSink(benchmark::State &state) { runReplies(state, kPlotting, nullptr); }
void BM_Reply_NoPlotCalls(benchmark::State &state) { runReplies(state, kDecodingOnly, nullptr); }

// The lines rebuilt from the points, then painted, as the repaint timer has it done.
void repaint(benchmark::State &state, int windowSeconds, bool paint = true)
{
    TPlotPage &page = FullPage();
    page.windowSeconds()->setValue(windowSeconds);
    for (auto _ : state) {
        page.refresh();
        if (paint)
            page.chartView()->viewport()->repaint();
    }
    state.counters["points_kept"] = double(page.data().points(0).size() * 4);
}
void BM_Repaint_Last60s(benchmark::State &state) { repaint(state, 60); }
void BM_Repaint_AllPoints(benchmark::State &state) { repaint(state, 0); }
// The share of the lines' rebuilding alone.
void BM_Rebuild_Last60s(benchmark::State &state) { repaint(state, 60, false); }

// The calling (UI) thread's CPU time, to the nanosecond.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The rated load for real: a reply every 4 ms (4 points each, 1 000 per second) on the UI
// thread's event loop, the full page shown and redrawing on its own timer, for the given
// wall-clock seconds. Figures are UI-thread CPU time, so they hold on a busy machine:
// the replies' share, the drawing's (everything else the thread did), redraws per second.
void BM_Soak_RatedLoad(benchmark::State &state)
{
    // A window of -1 seconds: the peer, the same replies with no page to feed.
    const bool withPage = state.range(1) >= 0;
    TPlotPage &page = FullPage();
    page.windowSeconds()->setValue(int(std::max<std::int64_t>(0, state.range(1))));
    page.setVisible(withPage);
    TProgramScripter scripter;
    SetPlotSink(withPage ? &page : nullptr);
    double replyCpu = 0, totalCpu = 0;
    int replies = 0, repaints = 0;
    for (auto _ : state) {
        const int repaintsBefore = page.repaintCount();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double start = ThreadCpuSeconds();
            benchmark::DoNotOptimize(scripter.Run_Routine(u"COM_Receive", kPlotting, kFrame));
            replyCpu += ThreadCpuSeconds() - start;
            ++replies;
        });
        const double start = ThreadCpuSeconds();
        ticker.start(4);
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < state.range(0) * 1000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ticker.stop();
        totalCpu += ThreadCpuSeconds() - start;
        repaints += page.repaintCount() - repaintsBefore;
    }
    SetPlotSink(nullptr);
    const double seconds = double(state.range(0) * state.iterations());
    state.counters["replies_per_s"] = replies / seconds;
    state.counters["reply_cpu_us"] = replyCpu / replies * 1e6;
    state.counters["redraws_per_s"] = repaints / seconds;
    state.counters["other_cpu_pct_of_thread"] = (totalCpu - replyCpu) / seconds * 100;
    state.counters["other_cpu_ms_per_s"] = (totalCpu - replyCpu) / seconds * 1000;
    state.counters["reply_cpu_ms_per_s"] = replyCpu / seconds * 1000;
}

void BM_AddPoint_FullSeries(benchmark::State &state)
{
    TPlotData data;
    for (std::size_t i = 0; i < TPlotData::kMaxPointsPerSeries; ++i)
        data.add(QStringLiteral("a"), kT0 + std::int64_t(i), 1);
    std::int64_t t = kT0 + std::int64_t(TPlotData::kMaxPointsPerSeries);
    const QString name = QStringLiteral("a");
    for (auto _ : state)
        data.add(name, ++t, 2);
}

BENCHMARK(BM_Reply_NoPlotCalls);
BENCHMARK(BM_Reply_PlotNoSink);
BENCHMARK(BM_Reply_PlotToPage);
BENCHMARK(BM_Repaint_Last60s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_AllPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Last60s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPoint_FullSeries);
// (seconds, view window in seconds: 0 every point, -1 no page)
BENCHMARK(BM_Soak_RatedLoad)->Args({20, -1})->Args({20, 60})->Args({20, 0})->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace tarn

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
