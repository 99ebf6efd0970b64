// Parsing runs for every received block, so a repeated parse must not touch the heap:
// nodes come back from the parser's pool and the matcher keeps its state on the stack.
#include "engine/pascal/pascal_grammar.h"
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
} // namespace

void *operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using namespace tarn;

TEST(ParseAllocations, RepeatedParseOfATemplateAllocatesNothing) {
    for (const UString &source : {Template_Receive(), Template_ReceiveContinuous()}) {
        TatSyntaxParser p;
        LoadPascalGrammar(p);
        p.SetStringsText(source);
        TParsingResults r;
        // The first parses fill the pool, the lookup tables and the child vectors.
        for (int warmUp = 0; warmUp < 3; ++warmUp) p.CheckLanguage(r);
        ASSERT_EQ(r.Result, srCorrect);
        for (int i = 0; i < 2; ++i) {
            gAllocations = 0;
            gCounting = true;
            p.CheckLanguage(r);
            gCounting = false;
            EXPECT_EQ(r.Result, srCorrect);
            EXPECT_EQ(gAllocations.load(), 0);
        }
    }
}
