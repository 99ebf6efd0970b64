// The formatter runs on every received block and every echo; the parser on every hex send.
#include "codec/hex_codec.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

tarn::TBytes block(size_t n) {
    tarn::TBytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{0});
    return b;
}

void BM_ToHex_BYTE(benchmark::State &state) {
    const tarn::TBytes bytes = block(static_cast<size_t>(state.range(0)));
    tarn::G_BCount = 16;
    for (auto _ : state) {
        tarn::UString s = tarn::ToHex_BYTE(bytes, 16, u" ");
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ToHex_BYTE)->Arg(64)->Arg(64 * 1024);

void BM_strToHEXByte(benchmark::State &state) {
    const tarn::UString text = tarn::Bytes_To_HEXStr(block(static_cast<size_t>(state.range(0))), u" ");
    for (auto _ : state) {
        tarn::TBytes b = tarn::strToHEXByte(text);
        benchmark::DoNotOptimize(b.data());
    }
    // Throughput counted in bytes produced, to compare with the formatter.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_strToHEXByte)->Arg(64)->Arg(64 * 1024);

} // namespace
