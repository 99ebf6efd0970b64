// Variant arrays: creation, bounds, element access, redim, byte streams, copy-on-write.
#include "engine/runtime/value_limits.h"
#include "engine/runtime/variant.h"
#include "variant_test_util.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace tarn::test;

// Returns the exception text, or "no error" when the call completes.
std::string failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const Exception &e) {
        return e.what();
    }
    return "no error";
}

// Elements of the 1..3 Integer array start at 0. A string stored into one is converted to the
// element type, and a string that cannot be converted is refused.
TEST(VariantArray, TypedElementsAreConvertedOnStore) {
    Variant a = Variant::createArray({{1, 3}}, varInteger);
    EXPECT_EQ(a.type(), varArray | varInteger);
    EXPECT_EQ(a.arrayDimCount(), 1);
    EXPECT_EQ(a.arrayLowBound(1), 1);
    EXPECT_EQ(a.arrayHighBound(1), 3);
    EXPECT_EQ(describe(a.arrayGet({2})), "Integer:0");
    a.arrayPut({2}, S(u"5"));
    EXPECT_EQ(describe(a.arrayGet({2})), "Integer:5");
    EXPECT_EQ(failure([&] { a.arrayPut({3}, S(u"x")); }),
              "Could not convert variant of type (UnicodeString) into type (Integer)");
    EXPECT_EQ(describe(a.arrayGet({3})), "Integer:0"); // a failed store changes nothing

    // OleStr elements are kept as UString, and they start out as empty text.
    Variant t = Variant::createArray({{0, 1}}, varOleStr);
    EXPECT_EQ(t.arrayElementType(), varUString);
    EXPECT_EQ(describe(t.arrayGet({0})), "UnicodeString:");
}

TEST(VariantArray, IndexErrors) {
    Variant a = Variant::createArray({{1, 3}}, varVariant);
    const struct {
        const char *name;
        std::function<void()> f;
        const char *message;
    } cases[] = {
        {"above high", [&] { (void)a.arrayGet({4}); }, "Variant or safe array index out of bounds"},
        {"below low", [&] { a.arrayPut({0}, I64(1)); }, "Variant or safe array index out of bounds"},
        {"too many indexes", [&] { (void)a.arrayGet({1, 1}); }, "Invalid argument"},
        {"dimension 2 of a vector", [&] { (void)a.arrayHighBound(2); }, "Variant or safe array index out of bounds"},
        {"dimension 0", [&] { (void)a.arrayLowBound(0); }, "Variant or safe array index out of bounds"},
        {"bounds of a number", [&] { (void)I64(1).arrayDimCount(); }, "Invalid argument"},
        {"element of a text", [&] { (void)S(u"ab").arrayGet({1}); }, "Invalid argument"},
        {"no dimension", [&] { (void)Variant::createArray({}, varVariant); }, "Invalid array dimension"},
        {"high below low - 1", [&] { (void)Variant::createArray({{5, 3}}, varVariant); },
         "Error creating variant or safe array"},
        {"element type Dispatch", [&] { (void)Variant::createArray({{0, 1}}, varDispatch); }, "Invalid variant type"},
        {"redim below low - 1", [&] { a.arrayRedim(-1); }, "Invalid argument"},
    };
    // Each case must throw, and the trace shows which case failed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.f), c.message);
    }
}

// Bounds 0..1 and 1..3 give 2 × 3 = 6 elements. Each holds i*10+j, so element (1,3) holds 13.
TEST(VariantArray, MultiDimensionalElementsAreDistinct) {
    Variant m = Variant::createArray({{0, 1}, {1, 3}}, varVariant);
    EXPECT_EQ(m.arrayDimCount(), 2);
    EXPECT_EQ(m.arrayElementCount(), 6u);
    for (int i = 0; i <= 1; ++i)
        for (int j = 1; j <= 3; ++j) m.arrayPut({i, j}, I64(i * 10 + j));
    for (int i = 0; i <= 1; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.arrayGet({i, j}).toInt64(), i * 10 + j);
    // Growing the last dimension keeps every element where it was.
    m.arrayRedim(4);
    EXPECT_EQ(m.arrayHighBound(2), 4);
    for (int i = 0; i <= 1; ++i) {
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.arrayGet({i, j}).toInt64(), i * 10 + j);
        EXPECT_TRUE(m.arrayGet({i, 4}).isEmpty());
    }
}

TEST(VariantArray, NestedArraysAreValues) {
    Variant inner = Variant::createVector({I64(1), I64(2)});
    Variant outer = Variant::createVector({inner, S(u"x")});
    EXPECT_EQ(outer.type(), varArray | varVariant);
    EXPECT_EQ(outer.arrayLowBound(1), 0);
    EXPECT_EQ(outer.arrayHighBound(1), 1);
    EXPECT_EQ(outer.arrayGet({0}).arrayGet({1}).toInt64(), 2);
    // Element store into the inner array: read, store, write back; the original stays.
    Variant element = outer.arrayGet({0});
    element.arrayPut({1}, I64(20));
    outer.arrayPut({0}, element);
    EXPECT_EQ(outer.arrayGet({0}).arrayGet({1}).toInt64(), 20);
    // The vector took its own copy of inner, so inner keeps 2.
    EXPECT_EQ(inner.arrayGet({1}).toInt64(), 2);
    // An array stored into itself is a snapshot, not a cycle (the sanitizer build checks leaks).
    outer.arrayPut({1}, outer);
    // Element 1 of the snapshot is the "x" that outer held at index 1 before the store.
    EXPECT_EQ(describe(outer.arrayGet({1}).arrayGet({1})), "UnicodeString:x");
}

TEST(VariantArray, ElementForWriteUpdatesNestedArraysInPlace) {
    Variant outer = Variant::createVector({Variant::createVector({I64(1), I64(2)})});
    Variant snapshot = outer;
    const std::int32_t at[] = {0};
    // The pointer leads straight into outer's own element, so the change below needs no store
    // back. The copy in snapshot keeps its own elements.
    Variant *element = outer.arrayElementForWrite(at);
    ASSERT_NE(element, nullptr);
    element->arrayPut({1}, I64(20));
    EXPECT_EQ(outer.arrayGet({0}).arrayGet({1}).toInt64(), 20);
    EXPECT_EQ(snapshot.arrayGet({0}).arrayGet({1}).toInt64(), 2); // the copy kept its values
    Variant bytes = Variant::fromBytes(TBytes{1});
    // A byte array has no Variant elements to point at, so the result is null.
    EXPECT_EQ(bytes.arrayElementForWrite(at), nullptr);
    const std::int32_t outside[] = {1};
    EXPECT_THROW(outer.arrayElementForWrite(outside), EVariantBadIndexError);
}

TEST(VariantArray, VectorItemsLoseTheirReferences) {
    Variant target = I64(7);
    // createVector stores the referenced value as it was at creation, so the later change to
    // target does not show.
    Variant v = Variant::createVector({Variant::byRef(&target)});
    target = I64(8);
    EXPECT_EQ(describe(v.arrayGet({0})), "Int64:7");
    EXPECT_EQ(Variant::createVector({}).arrayElementCount(), 0u);
    // An empty vector has bounds 0..-1.
    EXPECT_EQ(Variant::createVector({}).arrayHighBound(1), -1);
}

TEST(VariantArray, CopiesShareUntilWritten) {
    Variant a = Variant::fromBytes(TBytes{1, 2, 3});
    Variant b = a;
    // Equal data pointers show the copy shares its bytes until one side writes.
    EXPECT_EQ(a.arrayBytes(), b.arrayBytes()); // shared body
    b.arrayPut({0}, I64(9));
    EXPECT_NE(a.arrayBytes(), b.arrayBytes());
    EXPECT_EQ(a.toBytes(), (TBytes{1, 2, 3}));
    EXPECT_EQ(b.toBytes(), (TBytes{9, 2, 3}));

    Variant v = Variant::createArray({{0, 0}}, varVariant);
    Variant w = v;
    // Redim on the copy also separates it, leaving v with a high bound of 0.
    w.arrayRedim(2);
    EXPECT_EQ(v.arrayHighBound(1), 0);
    EXPECT_EQ(w.arrayHighBound(1), 2);
}

TEST(VariantArray, WritesThroughAReferenceReachTheTarget) {
    Variant target = Variant::fromBytes(TBytes{1, 2});
    Variant keep = target;
    Variant ref = Variant::byRef(&target);
    ref.arrayPut({1}, I64(7));
    ref.arrayRedim(2);
    // Writes through the reference go to target: {1,2}, then element 1 set to 7 gives {1,7}, then
    // high bound 2 appends a zero. keep still holds the old buffer.
    EXPECT_EQ(target.toBytes(), (TBytes{1, 7, 0}));
    EXPECT_EQ(keep.toBytes(), (TBytes{1, 2}));
}

TEST(VariantArray, ByteStreams) {
    Variant b = Variant::fromBytes(TBytes{0x10, 0xFF});
    EXPECT_EQ(b.type(), varArray | varByte);
    EXPECT_EQ(b.arrayLowBound(1), 0);
    EXPECT_EQ(b.arrayHighBound(1), 1);
    EXPECT_EQ(describe(b.arrayGet({1})), "Byte:255");
    // 256 does not fit in a byte.
    EXPECT_EQ(failure([&] { b.arrayPut({0}, I64(256)); }), "Variant overflow");
    // The double 3.4 is stored as 3.
    b.arrayPut({0}, D(3.4));
    EXPECT_EQ(b.arrayBytes()[0], 3);
    // arrayBytesMutable writes straight into the byte buffer.
    b.arrayBytesMutable()[1] = 0x42;
    EXPECT_EQ(b.toBytes(), (TBytes{3, 0x42}));

    Variant empty = Variant::fromBytes(TBytes{});
    EXPECT_TRUE(empty.isArray());
    EXPECT_EQ(empty.arrayElementCount(), 0u);
    EXPECT_EQ(empty.arrayHighBound(1), -1);
    EXPECT_TRUE(empty.toBytes().empty());

    // SetLength-like resizing: grow with zeros, shrink keeping the head, down to empty.
    Variant r = Variant::fromBytes(TBytes{});
    // A high bound of 2 on an empty byte array gives three zero bytes. Redim to 0 then keeps only
    // the first byte, 5.
    r.arrayRedim(2);
    EXPECT_EQ(r.toBytes(), (TBytes{0, 0, 0}));
    r.arrayPut({0}, I64(5));
    r.arrayRedim(0);
    EXPECT_EQ(r.toBytes(), (TBytes{5}));
    EXPECT_EQ(r.type(), varArray | varByte);
}

TEST(VariantArray, ToBytesAcceptsOnlyVectorsOfBytes) {
    // Each element is converted to a byte, so the text "2" gives 2. The refused cases must all
    // fail with the same message.
    EXPECT_EQ(Variant::createVector({I64(1), S(u"2"), Variant::fromByte(255)}).toBytes(), (TBytes{1, 2, 255}));
    const struct {
        const char *name;
        Variant v;
    } refused[] = {
        {"element 256", Variant::createVector({I64(256)})},
        {"element -1", Variant::createVector({I64(-1)})},
        {"element Null", Variant::createVector({Variant::null()})},
        {"two dimensions", Variant::createArray({{0, 0}, {0, 0}}, varByte)},
        {"number", I64(1)},
        {"text", S(u"12")},
        {"Null", Variant::null()},
        {"Empty", Variant()},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { (void)c.v.toBytes(); }), "Invalid argument");
    }
}

TEST(VariantArray, CreateFromBoundsArray) {
    // The bounds come as a flat vector of low/high pairs, one pair per dimension. {1,2,-1,"1"}
    // gives dimensions 1..2 and -1..1, so 2 × 3 = 6 elements, with the text "1" converted.
    Variant one = varArrayCreateFromBounds(Variant::createVector({I64(0), I64(2)}), varVariant);
    EXPECT_EQ(one.arrayDimCount(), 1);
    EXPECT_EQ(one.arrayHighBound(1), 2);
    Variant two = varArrayCreateFromBounds(Variant::createVector({I64(1), I64(2), I64(-1), S(u"1")}), varByte);
    EXPECT_EQ(two.type(), varArray | varByte);
    EXPECT_EQ(two.arrayDimCount(), 2);
    EXPECT_EQ(two.arrayLowBound(2), -1);
    EXPECT_EQ(two.arrayHighBound(2), 1);
    EXPECT_EQ(two.arrayElementCount(), 6u);

    const struct {
        const char *name;
        Variant bounds;
    } bad[] = {
        {"odd count", Variant::createVector({I64(0)})},
        {"three values", Variant::createVector({I64(0), I64(1), I64(2)})},
        {"not an array", I64(3)},
        {"two-dimensional bounds", Variant::createArray({{0, 1}, {0, 0}}, varInteger)},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { (void)varArrayCreateFromBounds(c.bounds, varVariant); }), "Invalid array dimension");
    }
}

// One text or array may take at most MaxValueBytes: a bound handed to VarArrayCreate or a
// loop doubling a text gets an error before anything that large is made.
TEST(VariantLimits, ValuesPastTheLimitAreRefused) {
    // The destructor puts the default limit back when the test ends, so later tests see the usual
    // limit.
    struct Restore {
        ~Restore() { SetMaxValueBytes(kDefaultMaxValueBytes); }
    } restore;
    // The limit becomes 2^20 bytes.
    SetMaxValueBytes(1 << 20);
    const std::string arrayError = "Error creating variant or safe array";
    // This is how many Variant elements fit in the limit.
    const std::int32_t variants = std::int32_t((1 << 20) / sizeof(Variant));
    // Bounds 0..2^20-1 take exactly 2^20 bytes and are allowed; one more element is refused.
    EXPECT_EQ(failure([] { Variant::createArray({{0, (1 << 20) - 1}}, varByte); }), "no error");
    EXPECT_EQ(failure([] { Variant::createArray({{0, 1 << 20}}, varByte); }), arrayError);
    EXPECT_EQ(failure([&] { Variant::createArray({{1, variants}}, varVariant); }), "no error");
    EXPECT_EQ(failure([&] { Variant::createArray({{1, variants + 1}}, varVariant); }), arrayError);
    // 1024 rows of variants/1024+1 columns hold more than variants elements, so the total is
    // refused even though each dimension alone fits.
    EXPECT_EQ(failure([&] { Variant::createArray({{1, 1024}, {1, variants / 1024 + 1}}, varVariant); }), arrayError);
    // Growing an array in place is held to the same limit.
    Variant grown = Variant::createArray({{0, 9}}, varByte);
    // A high bound of 2^20 would make 2^20+1 bytes. The array keeps its bounds 0..9 after the
    // refusal.
    EXPECT_EQ(failure([&] { grown.arrayRedim(1 << 20); }), arrayError);
    EXPECT_EQ(grown.arrayHighBound(1), 9);
    EXPECT_EQ(failure([&] { grown.arrayRedim((1 << 20) - 1); }), "no error");

    // Texts: half a MiB of characters is the most; a join or an append past it fails
    // and leaves the operands as they were.
    const std::string textError = "Out of memory: a text may hold at most 524288 characters";
    const Variant half(UString(1 << 18, u'x'));
    Variant whole;
    // Two texts of 2^18 characters join into exactly 2^19, the most allowed.
    EXPECT_EQ(failure([&] { whole = variantAdd(half, half); }), "no error");
    EXPECT_EQ(whole.rawString().size(), std::size_t(1) << 19);
    EXPECT_EQ(failure([&] { variantAdd(whole, Variant(UString(u"y"))); }), textError);
    // 2^19-1 characters leave room for one append. The second append is refused and leaves the
    // text ending in 'y'.
    Variant appended(UString((1 << 19) - 1, u'x'));
    EXPECT_EQ(failure([&] { appended.appendTextInPlace(u"y"); }), "no error");
    EXPECT_EQ(failure([&] { appended.appendTextInPlace(u"z"); }), textError);
    EXPECT_EQ(appended.rawString().size(), std::size_t(1) << 19);
    EXPECT_EQ(appended.rawString().back(), u'y');
}

} // namespace
} // namespace tarn
