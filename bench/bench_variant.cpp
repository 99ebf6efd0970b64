// The variant operations the dispatch loop repeats: copying slots, integer arithmetic and
// comparison, concatenation, and the byte arrays of the receive path.
#include "engine/runtime/variant.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using tarn::Variant;

void BM_CopyInt64(benchmark::State &state) {
    Variant src(std::int64_t(42));
    Variant dst;
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_CopyInt64);

void BM_CopyString(benchmark::State &state) {
    Variant src(u"a string long enough to live on the heap");
    Variant dst;
    for (auto _ : state) {
        dst = src; // one reference count increment, no text copy
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_CopyString);

void BM_CopyStack(benchmark::State &state) {
    // A stack-like array of mixed slots copied as a block, as frames move values around.
    std::vector<Variant> from(64), to(64);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = i % 4 == 0 ? Variant(u"text") : Variant(std::int64_t(i));
    for (auto _ : state) {
        for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(from.size()));
}
BENCHMARK(BM_CopyStack);

void BM_AddInt64(benchmark::State &state) {
    Variant a(std::int64_t(1)), one(std::int64_t(1));
    for (auto _ : state) {
        a = tarn::variantBinaryOp(tarn::VarOp::Add, a, one);
        if (a.rawInt64() > 1000000) a = Variant(std::int64_t(0));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_AddInt64);

void BM_AddDouble(benchmark::State &state) {
    Variant a(1.5), b(std::int64_t(2));
    for (auto _ : state) benchmark::DoNotOptimize(tarn::variantBinaryOp(tarn::VarOp::Add, a, b));
}
BENCHMARK(BM_AddDouble);

void BM_LessInt64(benchmark::State &state) {
    Variant a(std::int64_t(5)), b(std::int64_t(7));
    for (auto _ : state) benchmark::DoNotOptimize(tarn::variantCompare(tarn::VarCmp::Less, a, b));
}
BENCHMARK(BM_LessInt64);

void BM_EqualStrings(benchmark::State &state) {
    Variant a(u"COM_Receive"), b(u"COM_Receive");
    for (auto _ : state) benchmark::DoNotOptimize(tarn::variantCompare(tarn::VarCmp::Equal, a, b));
}
BENCHMARK(BM_EqualStrings);

void BM_ConcatShort(benchmark::State &state) {
    Variant a(u"AA "), b(u"BB");
    for (auto _ : state) benchmark::DoNotOptimize(tarn::variantBinaryOp(tarn::VarOp::Concat, a, b));
}
BENCHMARK(BM_ConcatShort);

void BM_ConcatGrowing(benchmark::State &state) {
    // s := s + 'x' for a growing text, restarted every 1000 steps.
    Variant piece(u"x");
    Variant s(u"");
    int n = 0;
    for (auto _ : state) {
        s = tarn::variantBinaryOp(tarn::VarOp::Add, s, piece);
        if (++n == 1000) {
            n = 0;
            s = Variant(u"");
        }
    }
    benchmark::DoNotOptimize(s);
}
BENCHMARK(BM_ConcatGrowing);

void BM_ByteArrayReadWrite(benchmark::State &state) {
    // The reply script's loop: read B[i], write R[i] over a 64-byte block.
    Variant b = Variant::fromBytes(tarn::TBytes(64, 0x5A));
    Variant r = Variant::fromBytes(tarn::TBytes(64, 0));
    for (auto _ : state) {
        for (std::int32_t i = 0; i < 64; ++i) {
            const std::int32_t idx[1] = {i};
            r.arrayPut(idx, b.arrayGet(idx));
        }
        benchmark::DoNotOptimize(r.arrayBytes());
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ByteArrayReadWrite);

void BM_IntegerToText(benchmark::State &state) {
    Variant v(std::int64_t(123456));
    for (auto _ : state) benchmark::DoNotOptimize(v.toUString());
}
BENCHMARK(BM_IntegerToText);

} // namespace
