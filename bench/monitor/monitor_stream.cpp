// Streams a large amount of data through a pty pair into the real window, hex display on,
// and reports throughput, memory and how promptly the window repaints meanwhile.
// Not a test: run it through run_monitor_bench.sh (see bench/README.md).
//
//   bench_monitor_stream [--mb N] [--chunk BYTES] [--timestamps]
//   bench_monitor_stream --search-mb N
//
// Prints one line of "key=value" figures. --timestamps streams with the monitor's
// timestamps on; --search-mb fills a monitor with N MB of received blocks (no port) and
// times searches through all of it.
#include "app/main_window.h"
#include "monitor/monitor_search.h"
#include "monitor/monitor_tools.h"
#include "support/pty_pair.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <termios.h>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Scans /proc/self/status for the line that starts with key and parses the number after it; stol
// skips the blanks and stops at the unit, so "VmRSS:   123456 kB" gives 123456 (KiB). Returns -1
// when no line matches.
long Status_KiB(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::stol(line.substr(n + 1));
    return -1;
}

// CPU time of the calling thread (the UI thread): what the window spent, whatever else
// the machine was doing.
double Thread_Cpu_Seconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    // User and system time are both counted, so time the thread spent in the kernel on its behalf
    // is included; seconds and microseconds are summed separately and then combined.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The vector is taken by value so sorting leaves the caller's samples in order. The index p*size
// is clamped to the last element: for 200 samples p=0.99 picks index 198, and p=1 would give 200,
// which is clamped to 199. An empty set gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Records when the pane's viewport paints.
class PaintProbe : public QObject {
public:
    // Only a reference to the clock is kept, so the clock must outlive the probe; in main it is
    // declared before the probe.
    explicit PaintProbe(const QElapsedTimer &clock) : FClock(clock) {}
    // Milliseconds since the shared clock started, one entry per paint of the viewport.
    std::vector<double> paintsMs;
    // For each paint, how long the oldest append it shows had been waiting.
    std::vector<double> staleMs;
    // For each paint, how long since the pane asked for it (its scroll to the end).
    std::vector<double> requestToPaintMs;
    // Time of every text change; only the DEBUG_GAPS report reads it.
    std::vector<double> appendsMs;
    // Only the first append after a paint sets FPendingSince; later ones leave it alone, so the
    // next paint's stale time measures the oldest unshown append.
    void appended() {
        appendsMs.push_back(Now());
        if (FPendingSince < 0)
            FPendingSince = Now();
    }
    // Like appended: the first request since the last paint starts the interval and later ones do
    // not move it.
    void requested() {
        if (FRequestedSince < 0)
            FRequestedSince = Now();
    }

protected:
    // Returning false lets the paint event go on to the viewport, so the probe only observes and
    // never changes what is drawn.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            paintsMs.push_back(Now());
            if (FPendingSince >= 0)
                staleMs.push_back(paintsMs.back() - FPendingSince);
            FPendingSince = -1;
            if (FRequestedSince >= 0)
                requestToPaintMs.push_back(paintsMs.back() - FRequestedSince);
            FRequestedSince = -1;
        }
        return false;
    }

private:
    double Now() const { return static_cast<double>(FClock.nsecsElapsed()) / 1e6; }
    const QElapsedTimer &FClock;
    // -1 means nothing is waiting for a paint; eventFilter resets both markers to it after each
    // paint.
    double FPendingSince = -1;
    double FRequestedSince = -1;
};

// Search through `megabytes` of received blocks as the receive path stores them: 4 KiB
// reads, each after its marker line.
int Search_Bench(long megabytes) {
    // The blocks come from the same linear congruential generator and seed as the streaming
    // writer, using the top byte of each state. The size is in decimal megabytes and whole blocks
    // are appended, so 1 MB gives 245 blocks (1 003 520 bytes).
    tarn::TMonitorPane pane;
    std::vector<std::uint8_t> block(4096);
    std::uint32_t seed = 12345;
    const std::size_t total = static_cast<std::size_t>(megabytes) * 1000 * 1000;
    for (std::size_t done = 0; done < total; done += block.size()) {
        for (auto &b : block) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        // A marker line and then the block as hex rows of 16 bytes, the two appends the receive
        // path makes for each read.
        pane.appendLine(QStringLiteral(">>>"), tarn::clAqua);
        pane.appendHex(block, 16, tarn::clAqua);
    }
    tarn::TMonitorSearch search(pane.storage());
    // Wraps a call to return (elapsed seconds, its result), so each measurement also keeps what
    // the search found.
    auto time = [](auto &&f) {
        QElapsedTimer t;
        t.start();
        const auto r = f();
        return std::make_pair(static_cast<double>(t.nsecsElapsed()) / 1e9, r);
    };
    // Absent (a full pass finds nothing), and two bytes that occur about 1 500 times.
    search.setPattern({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11});
    // Searching forward from the very start for a pattern that is absent has to pass over all
    // stored data before reporting no result.
    const auto absent = time([&] { return search.next({0, 0}).has_value(); });
    const auto countAbsent = time([&] { return search.countAll(); });
    search.setPattern({0xAA, 0x55, 0x5A});
    const auto count = time([&] { return search.countAll(); });
    std::printf("program=tarnwick search_mb=%ld storage_MiB=%.1f next_absent_seconds=%.3f (found=%d) "
                "count_absent_seconds=%.3f count_3_bytes_seconds=%.3f matches=%zu\n",
                megabytes, static_cast<double>(pane.storageBytes()) / 1048576.0, absent.first, absent.second ? 1 : 0,
                countAbsent.first, count.first, count.second);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    long megabytes = 50;
    long searchMegabytes = 0;
    bool timestamps = false;
    std::size_t chunk = 64 * 1024;
    // --timestamps is tested before the bounds check so it also works as the last argument; a flag
    // that needs a value but comes last stops parsing, and unknown flags are skipped.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timestamps") == 0)
            timestamps = true;
        else if (i + 1 >= argc)
            break;
        else if (std::strcmp(argv[i], "--mb") == 0)
            megabytes = std::stol(argv[++i]);
        else if (std::strcmp(argv[i], "--chunk") == 0)
            chunk = std::stoul(argv[++i]);
        else if (std::strcmp(argv[i], "--search-mb") == 0)
            searchMegabytes = std::stol(argv[++i]);
    }
    // Decimal megabytes: the default 50 gives 50 000 000 bytes to stream and wait for.
    const std::size_t total = static_cast<std::size_t>(megabytes) * 1000 * 1000;

    QApplication app(argc, argv);
    // The search mode needs no port and no window, so it returns before the pty pair is made.
    if (searchMegabytes > 0)
        return Search_Bench(searchMegabytes);
    tarn::test::PtyPair pair;
    if (!pair.ok()) {
        std::fprintf(stderr, "pty pair: %s\n", pair.error().c_str());
        return 1;
    }
    // A fresh temporary directory for program and configuration files, so no saved settings affect
    // the run.
    QTemporaryDir dir;
    tarn::TFormMainOptions options;
    options.programDir = dir.path();
    options.userConfigDir = dir.filePath("config");
    options.extraPorts = {QString::fromStdString(pair.portA())};
    tarn::TFormMain window(nullptr, options);
    window.show();
    QApplication::processEvents();
    // The port is picked by its name in the combo box, then the window's own open action runs, as
    // a user would do it.
    window.Combo1->setCurrentIndex(window.Combo1->findText(QString::fromStdString(pair.portA())));
    window.monitorTools().setTimestamps(timestamps);
    window.Action_ButtonOpenExecute();
    if (!window.comPort().connected()) {
        std::fprintf(stderr, "the window could not open %s\n", pair.portA().c_str());
        return 1;
    }
    // A few event-loop passes let the window settle after opening, before the clock and probes
    // start.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    PaintProbe probe(clock);
    window.RichEdit->viewport()->installEventFilter(&probe);
    // A text change stands for an append, and a scroll-bar move for the pane asking to be
    // repainted.
    QObject::connect(window.RichEdit, &tarn::TMonitorPane::textChanged, [&] { probe.appended(); });
    QObject::connect(window.RichEdit->verticalScrollBar(), &QScrollBar::valueChanged, [&] { probe.requested(); });

    const long rssBefore = Status_KiB("VmRSS:");
    const double cpuBefore = Thread_Cpu_Seconds();
    std::atomic<bool> writerDone{false};
    // The writer puts its end in raw mode so the tty layer passes every byte unchanged, then
    // writes the same block until total bytes are out.
    std::thread writer([&] {
        const int fd = ::open(pair.portB().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        std::vector<char> block(chunk);
        std::uint32_t seed = 12345;
        for (char &c : block) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        std::size_t sent = 0;
        while (sent < total) {
            const std::size_t n = std::min(chunk, total - sent);
            const ssize_t w = ::write(fd, block.data(), n);
            if (w <= 0)
                break;
            sent += static_cast<std::size_t>(w);
        }
        // tcdrain waits until the written bytes have left the writer's end before the writer
        // reports done; it then waits for main to clear writerDone before closing, so the end
        // stays open while the window is still reading.
        tcdrain(fd);
        writerDone = true;
        // Keep the end open until the window has read everything.
        while (writerDone.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    });

    // The event loop's responsiveness: a zero-delay timer every 50 ms, measured from
    // the moment it was asked for to the moment it ran.
    std::vector<double> loopDelaysMs;
    // Each 50 ms tick asks for a zero-delay callback; the gap until it runs is how long queued
    // work kept the loop busy.
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double asked = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // asked is captured by value because the tick's lambda has returned by the time the
        // single-shot runs.
        QTimer::singleShot(0, [&, asked] {
            loopDelaysMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 - asked);
        });
    });
    ticker.start();

    double firstMs = -1, lastMs = 0;
    long rssPeakSampled = rssBefore;
    std::uint32_t lastCount = window.recvCount();
    const std::uint32_t startCount = lastCount;
    // Every 10 ms the received count is checked; firstMs, the first time it moved, marks the start
    // of streaming for the throughput and paint-gap figures.
    QTimer sampler;
    sampler.setInterval(10);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::uint32_t now = window.recvCount();
        if (now != lastCount) {
            const double t = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (firstMs < 0)
                firstMs = t;
            lastMs = t;
            lastCount = now;
        }
        rssPeakSampled = std::max(rssPeakSampled, Status_KiB("VmRSS:"));
    });
    sampler.start();

    // Waits until the window has counted every byte or ten minutes pass; the unsigned difference
    // of the counts stays correct even if the counter wraps.
    const double timeoutMs = 600000;
    while (static_cast<std::size_t>(window.recvCount() - startCount) < total &&
           static_cast<double>(clock.elapsed()) < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The end time and CPU time are taken before the extra event passes so they cover only the
    // streaming.
    const double endMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double cpuSeconds = Thread_Cpu_Seconds() - cpuBefore;
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const long rssAfter = Status_KiB("VmRSS:");
    // VmHWM is the kernel's own peak RSS for the process, unlike the 10 ms samples.
    const long rssPeak = Status_KiB("VmHWM:");
    const double paneMiB = static_cast<double>(window.RichEdit->storageBytes()) / 1048576.0;
    // "清除", and what the process holds afterwards.
    window.Button_RecvClear->click();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const long rssCleared = Status_KiB("VmRSS:");
    // Lets the writer thread leave its wait and close its end of the pair.
    writerDone = false;
    writer.join();
    ticker.stop();
    sampler.stop();

    const std::size_t received = window.recvCount() - startCount;
    std::vector<double> gaps;
    double streamingPaints = 0;
    // Each gap needs the previous paint, so the loop starts at 1; only paints between the first
    // receive and the end are counted.
    for (std::size_t i = 1; i < probe.paintsMs.size(); ++i)
        if (probe.paintsMs[i] >= firstMs && probe.paintsMs[i] <= endMs) {
            gaps.push_back(probe.paintsMs[i] - probe.paintsMs[i - 1]);
            ++streamingPaints;
        }
    // With nothing received firstMs stays -1, and the clamp makes the span start at 0.
    const double seconds = (endMs - std::max(0.0, firstMs)) / 1000.0;
    // growth_bytes_per_byte turns the RSS change from KiB to bytes per received byte: 102 400 KiB
    // over 50 000 000 bytes gives 2.10; the max of 1 guards a run that received nothing.
    std::printf("program=tarnwick timestamps=%d received_bytes=%zu seconds=%.2f throughput_MBps=%.2f ui_cpu_seconds=%.2f MB_per_ui_cpu_second=%.2f "
                "rss_before_MiB=%.1f rss_after_MiB=%.1f peak_rss_MiB=%.1f rss_after_clear_MiB=%.1f growth_bytes_per_byte=%.2f "
                "pane_storage_MiB=%.1f paints=%.0f paint_gap_p50_ms=%.1f paint_gap_p99_ms=%.1f paint_gap_max_ms=%.1f "
                "append_to_paint_p50_ms=%.1f append_to_paint_p99_ms=%.1f append_to_paint_max_ms=%.1f "
                "request_to_paint_p99_ms=%.1f request_to_paint_max_ms=%.1f loop_delay_p50_ms=%.1f loop_delay_p99_ms=%.1f loop_delay_max_ms=%.1f\n",
                timestamps ? 1 : 0, received, seconds, static_cast<double>(received) / 1e6 / seconds, cpuSeconds,
                static_cast<double>(received) / 1e6 / cpuSeconds, rssBefore / 1024.0,
                rssAfter / 1024.0, rssPeak / 1024.0, rssCleared / 1024.0,
                static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(std::max<std::size_t>(1, received)),
                paneMiB, streamingPaints,
                Percentile(gaps, 0.5), Percentile(gaps, 0.99), gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()),
                Percentile(probe.staleMs, 0.5), Percentile(probe.staleMs, 0.99),
                probe.staleMs.empty() ? 0 : *std::max_element(probe.staleMs.begin(), probe.staleMs.end()),
                Percentile(probe.requestToPaintMs, 0.99),
                probe.requestToPaintMs.empty() ? 0 : *std::max_element(probe.requestToPaintMs.begin(), probe.requestToPaintMs.end()),
                Percentile(loopDelaysMs, 0.5), Percentile(loopDelaysMs, 0.99),
                loopDelaysMs.empty() ? 0 : *std::max_element(loopDelaysMs.begin(), loopDelaysMs.end()));
    (void)rssPeakSampled;
    // Setting DEBUG_GAPS prints each paint gap of 100 ms or more and the append times inside it,
    // relative to the gap's start.
    if (getenv("DEBUG_GAPS")) {
        // the worst paint gap and the appends inside it
        for (std::size_t i = 1; i < probe.paintsMs.size(); ++i) {
            const double g = probe.paintsMs[i] - probe.paintsMs[i - 1];
            if (g < 100) continue;
            std::fprintf(stderr, "gap %.1f ms from %.1f:", g, probe.paintsMs[i - 1]);
            for (double a : probe.appendsMs)
                if (a > probe.paintsMs[i - 1] && a < probe.paintsMs[i])
                    std::fprintf(stderr, " %.1f", a - probe.paintsMs[i - 1]);
            std::fprintf(stderr, "\n");
        }
    }
    // 0 when all bytes arrived, 2 when the run timed out short; 1 is kept for setup failures.
    return received >= total ? 0 : 2;
}
