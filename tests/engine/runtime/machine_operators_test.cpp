// One table per opcode family: operators, conditions, stores, case tests, stack
// manipulation and element access, each case run through a one-routine script.
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace tarn::test;

// One row of the binary table: the opcode, the two operands passed as the routine's arguments, and
// the outcome as describe prints it. For a runtime error it is "!" and the message instead.
struct BinaryCase {
    const char *name;
    TInstruction op;
    Variant left, right;
    const char *expected;
};

TEST(MachineOperators, BinaryOperatorsGiveTheirResultKinds)
{
    const BinaryCase cases[] = {
        {"add", inOperAdd, I64(2), I64(3), "Int64:5"},
        {"add strings", inOperAdd, S(u"a"), S(u"b"), "UnicodeString:ab"},
        {"sub", inOperSub, I64(5), I64(7), "Int64:-2"},
        {"mul", inOperMul, D(1.5), I64(2), "Double:3"},
        {"7 / 2", inOperSlash, I64(7), I64(2), "Double:3.5"},
        {"10 div 3", inOperDiv, I64(10), I64(3), "Integer:3"},
        {"-7 mod 3", inOperMod, I64(-7), I64(3), "Integer:-1"},
        {"2 shl 3", inOperShl, I64(2), I64(3), "Integer:16"},
        {"shl 32 gives 0", inOperShl, I64(1), I64(32), "Integer:0"},
        {"shl 64 is shl 0", inOperShl, I64(1), I64(64), "Integer:1"},
        {"256 shr 4", inOperShr, I64(256), I64(4), "Integer:16"},
        {"6 xor 3", inOperXor, I64(6), I64(3), "Integer:5"},
        {"true and true", inOperAnd, Variant(true), Variant(true), "Integer:-1"},
        {"false or true", inOperOr, Variant(false), Variant(true), "Integer:-1"},
        {"2.5 and 3 rounds half to even", inOperAnd, D(2.5), I64(3), "Integer:2"},
        {"power", inOperExp, I64(2), I64(10), "Double:1024"},
        {"concat with Null", inOperConcat, Variant::null(), S(u"x"), "UnicodeString:x"},
        {"concat numbers", inOperConcat, I64(1), D(2.5), "UnicodeString:12.5"},
        {"equal across kinds", inOperEqual, I64(2), D(2.0), "Boolean:True"},
        {"Null <> Null", inOperNE, Variant::null(), Variant::null(), "Boolean:False"},
        {"less strings", inOperLess, S(u"a"), S(u"b"), "Boolean:True"},
        {"GE", inOperGE, I64(3), I64(3), "Boolean:True"},
        {"LE", inOperLE, I64(4), I64(3), "Boolean:False"},
        {"greater", inOperGreater, D(3.5), I64(3), "Boolean:True"},
        {"div by zero", inOperDiv, I64(1), I64(0), "!Division by zero"},
        {"mod by zero", inOperMod, I64(1), I64(0), "!Division by zero"},
        {"Null in div", inOperDiv, Variant::null(), I64(1),
         "!Could not convert variant of type (Null) into type (Double)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runRoutine(2, 0, {c.left, c.right},
                             [&](CodeAssembler &a) {
                                 // The arguments sit below the frame, left at slot -2 and right at
                                 // slot -1, so they are pushed in source order. The operator pops
                                 // both and leaves one value, and runRoutine reports that value.
                                 a.Slot(inPushVar, -2);
                                 a.Slot(inPushVar, -1);
                                 a.Op(c.op);
                             }),
                  c.expected);
    }
}

// Negating Null gives Null rather than an error. not turns a number into a Boolean test against
// zero after rounding, so 0.4 rounds to 0 and gives True, while 5 gives False.
TEST(MachineOperators, UnaryOperators)
{
    const struct {
        const char *name;
        TInstruction op;
        Variant operand;
        const char *expected;
    } cases[] = {
        {"neg", inOperNeg, I64(5), "Int64:-5"},
        {"neg Null", inOperNeg, Variant::null(), "Null"},
        {"not 0", inOperNot, I64(0), "Boolean:True"},
        {"not 5", inOperNot, I64(5), "Boolean:False"},
        {"not 0.4 rounds to 0", inOperNot, D(0.4), "Boolean:True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runRoutine(1, 0, {c.operand},
                             [&](CodeAssembler &a) {
                                 a.Slot(inPushVar, -1);
                                 a.Op(c.op);
                             }),
                  c.expected);
    }
}

// Operands are read through a reference once (var parameters); concatenation through all.
TEST(MachineOperators, OperandsAreDereferenced)
{
    // Trace: local 0 becomes 20. Adding 22 through a reference to it gives 42. Joining a second
    // reference with "!" gives "20!". The last concat joins 42 and "20!" into "4220!", so each
    // operand was read through its reference.
    EXPECT_EQ(runRoutine(0, 1, {},
                         [](CodeAssembler &a) {
                             a.PushInt(20);
                             a.Slot(inStoreVar, 0);
                             a.Slot(inPushVarByRef, 0);
                             a.PushInt(22);
                             a.Op(inOperAdd);
                             a.Slot(inPushVarByRef, 0);
                             a.PushStr(u"!");
                             a.Op(inOperConcat);
                             a.Op(inOperConcat);
                         }),
              "UnicodeString:4220!");
}

TEST(MachineOperators, ConditionsAndTests)
{
    const struct {
        const char *name;
        TInstruction op;
        Variant value;
        // The table covers truth conversions. The text 'true' counts as true and 0 as false, while
        // Null cannot be converted and fails before any jump.
        const char *expected; // "jumped", "fell" or an error
    } cases[] = {
        {"JumpIfFalse on False", inJumpIfFalse, Variant(false), "UnicodeString:jumped"},
        {"JumpIfFalse on 1", inJumpIfFalse, I64(1), "UnicodeString:fell"},
        {"JumpIfTrue on 'true'", inJumpIfTrue, S(u"true"), "UnicodeString:jumped"},
        {"JumpIfTrue on 0", inJumpIfTrue, I64(0), "UnicodeString:fell"},
        // the tested value stays below: it is joined to the text
        {"TestIfFalse keeps the value", inTestIfFalse, Variant(false), "UnicodeString:Falsejumped"},
        {"TestIfTrue keeps the value", inTestIfTrue, Variant(true), "UnicodeString:Truejumped"},
        {"Null condition fails", inJumpIfFalse, Variant::null(),
         "!Could not convert variant of type (Null) into type (Boolean)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Test forms leave the tested value on the stack when they jump, so the taken path appends
        // "jumped" to it, as in "Falsejumped". Jump forms always pop the value.
        const bool keeps = c.op == inTestIfFalse || c.op == inTestIfTrue;
        EXPECT_EQ(runRoutine(1, 0, {c.value},
                             [&](CodeAssembler &a) {
                                 a.Slot(inPushVar, -1);
                                 // The fall-through path returns "fell" at once. Only the jump
                                 // reaches the label, whose pushed text is then the routine's
                                 // result.
                                 a.Jump(c.op, u"yes");
                                 a.PushStr(u"fell");
                                 a.Op(inRet);
                                 a.Label(u"yes");
                                 a.PushStr(u"jumped");
                                 if (keeps)
                                     a.Op(inOperConcat);
                             }),
                  c.expected);
    }
}

// Stores into a var parameter: plain forms replace the slot's reference, ...Ref forms write
// through it to the caller's variable. The routine returns [value seen inside, caller's a].
TEST(MachineStores, PlainAndWriteThroughForms)
{
    const struct {
        const char *name;
        TInstruction op;
        // value is set only for the forms that take their operand from the stack. operands fills
        // the immediate fields of the store for the others.
        std::function<void(CodeAssembler &)> value; // pushes the operand for the stack forms
        std::function<void(TSimplifiedCode &)> operands;
        // For the string forms only the first vInteger3 characters of vString are stored, so
        // "xyname" with 2 gives "xy".
        const char *inside;
        // Whether the caller's local ends up with the stored value, or keeps the 1 it had before
        // the call.
        bool writesThrough;
    } cases[] = {
        {"StoreVar", inStoreVar, [](CodeAssembler &a) { a.PushInt(7); }, {}, "Int64:7", false},
        {"StoreVarRef", inStoreVarRef, [](CodeAssembler &a) { a.PushInt(7); }, {}, "Int64:7", true},
        {"StoreVarInteger", inStoreVarInteger, {}, [](TSimplifiedCode &c) { c.vInt64 = 8; }, "Int64:8", false},
        {"StoreVarRefInteger", inStoreVarRefInteger, {}, [](TSimplifiedCode &c) { c.vInt64 = 8; }, "Int64:8", true},
        {"StoreVarDouble", inStoreVarDouble, {}, [](TSimplifiedCode &c) { c.vDouble = 2.5; }, "Double:2.5", false},
        {"StoreVarRefDouble", inStoreVarRefDouble, {}, [](TSimplifiedCode &c) { c.vDouble = 2.5; }, "Double:2.5",
         true},
        {"StoreVarString", inStoreVarString, {},
         [](TSimplifiedCode &c) { c.vString = u"xyname"; c.vInteger3 = 2; }, "UnicodeString:xy", false},
        {"StoreVarRefString", inStoreVarRefString, {},
         [](TSimplifiedCode &c) { c.vString = u"xyname"; c.vInteger3 = 2; }, "UnicodeString:xy", true},
        {"StoreVarConst nil", inStoreVarConst, {}, [](TSimplifiedCode &c) { c.vByte = ctNil; }, "Byte:0", false},
        {"StoreVarRefConst", inStoreVarRefConst, {}, [](TSimplifiedCode &c) { c.vByte = ctTrue; }, "Boolean:True",
         true},
        {"CopyVar", inCopyVar, {}, [](TSimplifiedCode &c) { c.vInteger = 0; c.vInteger2 = -1; }, "UnicodeString:c",
         false},
        {"CopyVarRef", inCopyVarRef, {}, [](TSimplifiedCode &c) { c.vInteger = 0; c.vInteger2 = -1; },
         "UnicodeString:c", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestScript ts;
        CodeAssembler a(ts.script);
        // Main stores 1 in its local and passes a reference to it as Sub's var parameter. It then
        // leaves Sub's output and its own local, and these two values come back as a two-element
        // array.
        a.Prepare(u"Main", 1);
        a.PushInt(1);
        a.Slot(inStoreVar, 0);
        a.Slot(inPushVarByRef, 0);
        a.Call(u"Sub", 1);
        a.Slot(inPushOutput, 0);
        a.Slot(inPushVar, 0);
        a.Op(inRet);
        a.Label(u"Sub");
        a.Prepare(u"Sub", 1, 1);
        // Sub's local 0 holds "c", which is the source the CopyVar rows copy into the parameter.
        a.PushStr(u"c");
        a.Slot(inStoreVar, 0);
        if (c.value)
            c.value(a);
        // Every store targets slot -1, the var parameter that holds the reference to Main's local.
        TSimplifiedCode &store = a.Slot(c.op, -1);
        if (c.operands)
            c.operands(store);
        a.Slot(inPushVar, -1);
        a.Op(inRet);
        a.Finish();
        Variant out = ts.vm().ExecuteSubroutine(u"Main");
        ASSERT_TRUE(out.isArray());
        EXPECT_EQ(describe(out.arrayGet({0})), c.inside);
        // Plain forms only replace the reference in Sub's slot, so Main's local still reads 1.
        EXPECT_EQ(describe(out.arrayGet({1})), c.writesThrough ? c.inside : "Int64:1");
    }
}

TEST(MachineStores, CaseTests)
{
    const struct {
        const char *name;
        TInstruction op;
        std::function<void(TSimplifiedCode &)> operands;
        // The test jumps to "taken" when the comparison's equality matches vByte. Equal with 1
        // jumps, equal with 0 falls through, and 5 against 6 with 0 jumps.
        int expected; // vByte
        const char *outcome;
    } cases[] = {
        // local 0 holds 5, local 1 holds 'ab'; the top of stack holds 5 for inVarTest
        {"VarTest equal", inVarTest, [](TSimplifiedCode &c) { c.vInteger2 = 0; }, 1, "UnicodeString:taken"},
        {"VarTest equal, expecting 0", inVarTest, [](TSimplifiedCode &c) { c.vInteger2 = 0; }, 0, "UnicodeString:next"},
        {"VarTestInteger", inVarTestInteger, [](TSimplifiedCode &c) { c.vInteger2 = 0; c.vInteger3 = 5; }, 1,
         "UnicodeString:taken"},
        {"VarTestInteger differs", inVarTestInteger, [](TSimplifiedCode &c) { c.vInteger2 = 0; c.vInteger3 = 6; }, 0,
         "UnicodeString:taken"},
        {"VarTestDouble", inVarTestDouble, [](TSimplifiedCode &c) { c.vInteger1 = 0; c.vDouble = 5.0; }, 1,
         "UnicodeString:taken"},
        {"VarTestString prefix only", inVarTestString,
         [](TSimplifiedCode &c) { c.vInteger2 = 1; c.vString = u"abvar"; c.vInteger3 = 2; }, 1,
         "UnicodeString:taken"},
        {"VarTestString differs", inVarTestString,
         [](TSimplifiedCode &c) { c.vInteger2 = 1; c.vString = u"abvar"; c.vInteger3 = 3; }, 1,
         "UnicodeString:next"},
        {"VarTestVar", inVarTestVar, [](TSimplifiedCode &c) { c.vInteger2 = 1; c.vInteger3 = 1; }, 0,
         "UnicodeString:next"},
        {"5 against 'ab' cannot compare", inVarTestVar, [](TSimplifiedCode &c) { c.vInteger2 = 0; c.vInteger3 = 1; },
         0, "!Could not convert variant of type (UnicodeString) into type (Double)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs with two locals and no arguments. inVarTest gets an extra 5 on the stack to compare
        // against local 0.
        EXPECT_EQ(runRoutine(0, 2, {},
                             [&](CodeAssembler &a) {
                                 a.PushInt(5);
                                 a.Slot(inStoreVar, 0);
                                 a.PushStr(u"ab");
                                 a.Slot(inStoreVar, 1);
                                 if (c.op == inVarTest)
                                     a.PushInt(5);
                                 TSimplifiedCode &t = a.Jump(c.op, u"taken");
                                 t.vByte = std::uint8_t(c.expected);
                                 c.operands(t);
                                 a.PushStr(u"next");
                                 a.Op(inRet);
                                 a.Label(u"taken");
                                 a.PushStr(u"taken");
                             }),
                  c.outcome);
    }
}

TEST(MachineStack, ManipulationAndTemporaryStack)
{
    const struct {
        const char *name;
        std::function<void(CodeAssembler &)> body;
        const char *expected;
    } cases[] = {
        {"Duplicate", [](CodeAssembler &a) { a.PushInt(3); a.Op(inDuplicate); a.Op(inOperMul); }, "Int64:9"},
        {"Duplicate2",
         [](CodeAssembler &a) {
             // Duplicate2 copies the top pair, so 10 3 becomes 10 3 10 3 before the first
             // subtraction.
             a.PushInt(10); a.PushInt(3); a.Op(inDuplicate2); a.Op(inOperSub); // 10 3 7
             a.Op(inOperSub); a.Op(inOperSub); // 10 - (3 - 7)
         },
         "Int64:14"},
        {"Drop2", [](CodeAssembler &a) { a.PushInt(1); a.PushInt(2); a.PushInt(3); a.Op(inDrop2); }, "Int64:1"},
        {"Swap2", [](CodeAssembler &a) { a.PushInt(1); a.PushInt(3); a.Op(inSwap2); a.Op(inOperSub); }, "Int64:2"},
        {"save and load keep order",
         [](CodeAssembler &a) {
             a.PushInt(100); a.PushInt(5); a.PushInt(1);
             a.Slot(inSaveStackValue, 2);
             a.PushInt(7); a.Op(inOperAdd); // 107 with 5 1 parked
             a.Slot(inLoadStackValue, 2);  // 107 5 1
             // 5 - 1 = 4, then 107 - 4 = 103. Had the load reversed the parked pair, the result
             // would be 107 - (1 - 5) = 111.
             a.Op(inOperSub); a.Op(inOperSub);
         },
         "Int64:103"},
        {"ArrayOf",
         [](CodeAssembler &a) {
             // ArrayOf packs the three values in the order they were pushed, so index 1 of the
             // stored array reads "two".
             a.PushInt(1); a.PushStr(u"two"); a.PushConst(ctNull);
             a.Slot(inArrayOf, 3);
             a.Slot(inStoreVar, 0);
             a.PushInt(1);
             a.Slot(inPushIdxVar, 0, 1);
         },
         "UnicodeString:two"},
        {"constants", [](CodeAssembler &a) { a.PushConst(ctUnassigned); a.PushConst(ctNull); a.Op(inOperConcat); },
         "UnicodeString:"},
        {"temporary stack overflow", [](CodeAssembler &a) {
             for (int i = 0; i < 60; ++i) a.PushInt(i);
             a.Slot(inSaveStackValue, 30);
             // The temporary stack holds 50 values. Two saves of 30 each are allowed one by one,
             // and the second fails at run time.
             a.Slot(inSaveStackValue, 30); // each count fits; together they pass the 50 slots
         },
         "!Temporary stack overflow"},
        {"more than the temporary stack in one step", [](CodeAssembler &a) {
             // A single count above the capacity is refused when the code is checked. The error is
             // an internal code error rather than the runtime overflow.
             for (int i = 0; i < 51; ++i) a.PushInt(i);
             a.Slot(inSaveStackValue, 51);
         },
         "!INTERNAL ERROR\r\nInvalid compiled code: count out of range at instruction 52"},
        {"load from an empty temporary stack", [](CodeAssembler &a) { a.Slot(inLoadStackValue, 1); },
         "!Temporary stack underflow"},
        // Code that would pop below its frame is refused before it runs.
        {"drop below the stack", [](CodeAssembler &a) { a.Op(inDrop2); },
         "!INTERNAL ERROR\r\nInvalid compiled code: stack underflow at instruction 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One local and no arguments, so bodies such as ArrayOf can use local 0.
        EXPECT_EQ(runRoutine(0, 1, {}, c.body), c.expected);
    }
}

// Element read and store on strings, arrays (nested and multi-dimensional) and the errors.
TEST(MachineElements, ReadAndStore)
{
    // A 2 by 3 array with both dimensions starting at 0. Only [1, 2] is set to 12, and the other
    // cells stay unassigned variants.
    Variant grid = Variant::createArray({{0, 1}, {0, 2}}, varVariant);
    grid.arrayPut({1, 2}, I64(12));
    // A two-element vector whose element 1 is itself a three-element vector, used to check nested
    // indexing a[1][2].
    const Variant nested = Variant::createVector({I64(10), Variant::createVector({I64(20), I64(30), I64(40)})});
    // Pushes the indices in order and then reads the argument at slot -1 with that many indices.
    // The element read is the result.
    auto read = [](std::vector<long long> idx) {
        return [idx](CodeAssembler &a) {
            for (long long i : idx)
                a.PushInt(i);
            a.Slot(inPushIdxVar, -1, int(idx.size()));
        };
    };
    // store value v at idx into the argument, then return the argument
    auto store = [](Variant v, std::vector<long long> idx) {
        // The value is pushed before the indices. Only texts and integers are supported, so any
        // other kind is converted with toInt64.
        return [v, idx](CodeAssembler &a) {
            if (v.isString())
                a.PushStr(v.toUString());
            else
                a.PushInt(v.toInt64());
            for (long long i : idx)
                a.PushInt(i);
            a.Slot(inStoreIdxVar, -1, int(idx.size()));
            a.Slot(inPushVar, -1);
        };
    };
    const struct {
        const char *name;
        Variant container;
        std::function<void(CodeAssembler &)> body;
        const char *expected;
    } cases[] = {
        {"s[2]", S(u"abc"), read({2}), "UnicodeString:b"},
        {"s[5] past the end", S(u"abc"), read({5}), "UnicodeString:"},
        {"s[1, 2]", S(u"abc"), read({1, 2}), "!String variable has only one dimension"},
        {"s[2] := 'xy'", S(u"abc"), store(S(u"xy"), {2}), "UnicodeString:axyc"},
        {"s[1, 1] := 'x'", S(u"abc"), store(S(u"x"), {1, 1}), "!String variable has only one dimension"},
        {"a[1][2]", nested, read({1, 2}), "Int64:40"},
        {"a[0]", nested, read({0}), "Int64:10"},
        {"grid[1, 2]", grid, read({1, 2}), "Int64:12"},
        {"grid out of bounds", grid, read({2, 0}), "!Variant or safe array index out of bounds"},
        {"integer is not an array", I64(5), read({1}), "!Variable is not an array"},
        {"store into integer", I64(5), store(I64(1), {1}), "!Variable is not an array"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runRoutine(1, 0, {c.container}, c.body), c.expected);
    }

    // a[1][2] := 99 writes into the inner array and back into the outer one.
    TestScript ts;
    CodeAssembler a(ts.script);
    // A routine with no locals and one argument. It stores 99 at [1][2] of the argument and
    // returns the changed argument.
    a.Prepare(u"T", 0, 1);
    a.PushInt(99);
    a.PushInt(1);
    a.PushInt(2);
    a.Slot(inStoreIdxVar, -1, 2);
    a.Slot(inPushVar, -1);
    a.Op(inRet);
    a.Finish();
    // nested is the only element of the argument vector, so the routine's slot -1 holds the nested
    // array.
    Variant out = ts.vm().ExecuteSubroutine(u"T", Variant::createVector({nested}));
    EXPECT_EQ(describe(out.arrayGet({1}).arrayGet({2})), "Int64:99");
    EXPECT_EQ(describe(nested.arrayGet({1}).arrayGet({2})), "Int64:40") << "the caller's copy is untouched";
}

// obj[i] on an object whose class has a default property goes through the host hook.
TEST(MachineElements, DefaultPropertyOfObjects)
{
    FakeClass list{u"TList"};
    FakeObject object{&list, {S(u"zero"), S(u"one")}};
    // The getter finds the index in the slot at CurrentArrayIndexBase and writes the element into
    // the output slot. Index 0 is the first item, and no bounds check is done here.
    HostFn getter{[&](TatVirtualMachine &m) {
        auto *o = static_cast<FakeObject *>(m.CurrentObject());
        const int i = m.StackSlot(m.CurrentArrayIndexBase()).toInteger();
        m.StackSlot(m.OutputBase()) = o->items[size_t(i)];
    }};
    HostFn setter{[&](TatVirtualMachine &m) {
        auto *o = static_cast<FakeObject *>(m.CurrentObject());
        const int i = m.StackSlot(m.CurrentArrayIndexBase()).toInteger();
        // The setter dereferences the input argument, so a value passed by reference is stored as
        // a value.
        o->items[size_t(i)] = m.StackSlot(m.CurrentInputArgBase()).deref();
    }};
    list.defaultProperty = {getter.proc(), setter.proc(), 1};
    FakeScripter link;
    link.classes = {&list};
    // Wraps the object pointer in a variant, so the machine resolves obj[i] through the object's
    // class and its default property.
    const Variant ref = TatVirtualMachine::VariantFromObject(&object);
    // The body first stores "new" at index 0 through the setter, then reads index 1 through the
    // getter. The link is passed as the last argument so the class can be found.
    EXPECT_EQ(runRoutine(1, 0, {ref},
                         [](CodeAssembler &a) {
                             a.PushStr(u"new");
                             a.PushInt(0);
                             a.Slot(inStoreIdxVar, -1, 1);
                             a.PushInt(1);
                             a.Slot(inPushIdxVar, -1, 1);
                         },
                         &link),
              "UnicodeString:one");
    // The setter wrote into the test's own object, so the change is visible after the run.
    EXPECT_EQ(describe(object.items[0]), "UnicodeString:new");
}

} // namespace
} // namespace tarn
