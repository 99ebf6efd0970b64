// The machine's integer fast paths must give exactly what the variant library gives:
// every operator over every pair of boundary values, kinds included.
#include "engine/runtime/machine_arith.h"
#include "variant_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarn {
namespace {

using namespace tarn::test;

// Both sides go through the same outcome text, and describe includes the kind, so Integer:1
// against Int64:1 counts as a mismatch.
template <VarOp Op>
void compareBinary(const char *name, const Variant &a, const Variant &b)
{
    SCOPED_TRACE(std::string(name) + " " + describe(a) + " " + describe(b));
    EXPECT_EQ(outcome([&] { return machineBinary<Op>(a, b); }), outcome([&] { return variantBinaryOpSlow(Op, a, b); }));
}

// The bool from each side is wrapped in a Variant so both go through the same outcome text as the
// arithmetic does.
template <VarCmp Op>
void compareRelation(const Variant &a, const Variant &b)
{
    SCOPED_TRACE(describe(a) + " " + describe(b));
    EXPECT_EQ(outcome([&] { return Variant(machineCompare<Op>(a, b)); }),
              outcome([&] { return Variant(variantCompareSlow(Op, a, b)); }));
}

TEST(MachineArithmetic, FastPathsMatchTheVariantLibrary)
{
    const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
    const std::int32_t i32min = std::numeric_limits<std::int32_t>::min();
    const std::int32_t i32max = std::numeric_limits<std::int32_t>::max();
    // Eighteen values give 324 ordered pairs, each checked under eight operators and three
    // relations. Mixing Int64, Int32, a double and a numeric string sends mixed-kind pairs down
    // both paths, and the extremes reach overflow cases such as i64min divided by -1.
    const Variant values[] = {I64(0),      I64(1),      I64(-1),     I64(7),  I64(-7),  I64(3),
                              I64(i64min), I64(i64max), I64(1LL << 40), I32(0), I32(1), I32(-1),
                              I32(5),      I32(-3),     I32(i32min), I32(i32max), D(2.5), S(u"4")};
    for (const Variant &a : values) {
        for (const Variant &b : values) {
            compareBinary<VarOp::Add>("add", a, b);
            compareBinary<VarOp::Sub>("sub", a, b);
            compareBinary<VarOp::Mul>("mul", a, b);
            compareBinary<VarOp::IntDiv>("div", a, b);
            compareBinary<VarOp::Mod>("mod", a, b);
            compareBinary<VarOp::And>("and", a, b);
            compareBinary<VarOp::Or>("or", a, b);
            compareBinary<VarOp::Xor>("xor", a, b);
            compareRelation<VarCmp::Equal>(a, b);
            compareRelation<VarCmp::Less>(a, b);
            compareRelation<VarCmp::GreaterEqual>(a, b);
        }
    }
}

} // namespace
} // namespace tarn
