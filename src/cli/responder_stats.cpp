/*
 * Keeps reply latencies in a bucket histogram and formats the responder's counters as summary
 * lines. add maps each value in microseconds to a bucket with bucketOf. percentile walks the
 * cumulative counts and maps the chosen bucket back through valueOf. SummaryLines prints each
 * counter with a singular or plural noun.
 */
#include "cli/responder_stats.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace tarn::cli {

std::size_t TLatencyHistogram::bucketOf(std::uint64_t us)
{
    if (us < kExact)
        return static_cast<std::size_t>(us);
    // us has its top bit at position e + 9 (e >= 1); its next nine bits pick the sub-bucket.
    const int e = std::bit_width(us) - 10;
    const std::uint64_t mantissa = us >> e; // 512 .. 1023
    // Example: 3000 µs has bit_width 12, so e = 2 and mantissa 750, giving bucket 1024 + 1·512 +
    // 238 = 1774. That bucket covers 3000 to 3003, and valueOf reports 3002.
    return kExact + static_cast<std::size_t>(e - 1) * kSub + static_cast<std::size_t>(mantissa - kSub);
}

std::uint64_t TLatencyHistogram::valueOf(std::size_t bucket)
{
    if (bucket < kExact)
        return bucket;
    const int e = static_cast<int>((bucket - kExact) / kSub) + 1;
    const std::uint64_t mantissa = (bucket - kExact) % kSub + kSub;
    // The middle of the bucket.
    return (mantissa << e) + ((std::uint64_t(1) << e) >> 1);
}

void TLatencyHistogram::add(std::uint64_t us)
{
    const std::size_t b = bucketOf(us);
    // The vector grows only up to the highest bucket seen. The largest 64-bit value lands at 1024
    // + 53·512 + 511 = 28671, which bounds its size.
    if (b >= FBuckets.size())
        FBuckets.resize(b + 1);
    ++FBuckets[b];
    ++FCount;
}

std::uint64_t TLatencyHistogram::percentile(double p) const
{
    if (FCount == 0)
        return 0;
    // Example: with 3 replies, p = 99 gives rank ceil(2.97) = 3, the largest value, and p = 50
    // gives rank 2. The floor of 1 covers p near 0.
    auto rank = static_cast<std::uint64_t>(std::ceil(p / 100.0 * double(FCount)));
    if (rank < 1)
        rank = 1;
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < FBuckets.size(); ++b) {
        seen += FBuckets[b];
        if (seen >= rank)
            return valueOf(b);
    }
    return valueOf(FBuckets.size() - 1);
}

std::string MillisecondsText(std::uint64_t us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", double(us) / 1000.0);
    return text;
}

std::vector<std::string> TResponderStats::SummaryLines() const
{
    auto count = [](std::uint64_t n, const char *one, const char *many) {
        return std::to_string(n) + ' ' + (n == 1 ? one : many);
    };
    std::vector<std::string> lines;
    lines.push_back("Summary: in " + count(blocksIn, "block", "blocks") + ' ' + count(bytesIn, "byte", "bytes") +
                    ", out " + count(blocksOut, "block", "blocks") + ' ' + count(bytesOut, "byte", "bytes") + ", " +
                    count(runs, "script run", "script runs") + ", " + count(errors, "error", "errors") + ", " +
                    count(skippedTicks, "skipped tick", "skipped ticks"));
    if (latency.count() == 0)
        lines.push_back("Reply latency: no replies");
    else
        lines.push_back("Reply latency: median " + MillisecondsText(latency.percentile(50)) + ", p99 " +
                        MillisecondsText(latency.percentile(99)) + " (" +
                        count(latency.count(), "reply", "replies") + ")");
    return lines;
}

} // namespace tarn::cli
