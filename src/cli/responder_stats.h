#pragma once
// What the port mode counts while it answers, and the summary it prints at the end.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::cli {

// Reply latencies in microseconds, in bounded memory however long the responder runs:
// exact below 1024 µs, above that in buckets 1/512 of their power of two wide (so a
// percentile is off by less than 0.2 %).
class TLatencyHistogram {
public:
    void add(std::uint64_t us);
    std::uint64_t count() const { return FCount; }
    // The nearest-rank percentile (0 < p <= 100): the smallest recorded value that at least
    // p % of the values do not exceed. 0 when nothing was recorded.
    std::uint64_t percentile(double p) const;

private:
    static constexpr int kExact = 1024;
    static constexpr int kSub = 512;
    static std::size_t bucketOf(std::uint64_t us);
    static std::uint64_t valueOf(std::size_t bucket);

    std::vector<std::uint64_t> FBuckets;
    std::uint64_t FCount = 0;
};

struct TResponderStats {
    std::uint64_t blocksIn = 0, bytesIn = 0;
    std::uint64_t blocksOut = 0, bytesOut = 0;
    std::uint64_t runs = 0, errors = 0, skippedTicks = 0;
    TLatencyHistogram latency;

    // The summary, two lines:
    //   Summary: in 3 blocks 21 bytes, out 3 blocks 21 bytes, 4 script runs, 1 error, 0 skipped ticks
    //   Reply latency: median 0.215 ms, p99 0.480 ms (3 replies)
    std::vector<std::string> SummaryLines() const;
};

// "0.215 ms" for microseconds.
std::string MillisecondsText(std::uint64_t us);

} // namespace tarn::cli
