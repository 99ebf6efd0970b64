/*
 * Checks the variant helpers: Null tests, array bounds, VarArrayCreate, SetOf and Assigned. It
 * also checks the dialog routines, which must go through the virtual machine given to them, the
 * Raise, Beep and automation stubs, and the consistency of the system routine table. The table
 * test checks every entry for unique case-insensitive names, an argument count equal to the parts
 * of the hint, and a by-reference mask that stays within the arguments; a chosen set of rows is
 * then checked for exact masks and result kinds.
 */
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/virtual_machine.h"
#include "scripting/libs/sys_errors.h"
#include "scripting/libs/sys_hooks.h"
#include "scripting/libs/sys_variants.h"
#include "scripting/libs/system_library_table.h"
#include "syslib_test_support.h"

#include <set>

namespace tarn::test {
namespace {

using namespace tarn::syslib;

TEST(SysVariants, ArraysAndTests) {
    const Variant v3 = vec({i32(10), i32(20), i32(30)});
    // Bounds come as one low/high pair per dimension: dimension 1 runs 0..1 and dimension 2 runs
    // 3..7.
    const Variant grid = Variant::createArray({{0, 1}, {3, 7}}, varVariant);
    const Variant shifted = Variant::createArray({{2, 5}}, varInteger);
    Variant null = Variant::null();

    expectSame(VarIsNull(null), Variant(true));
    // Empty is not Null; only a true Null or a reference to one counts.
    expectSame(VarIsNull(Variant()), Variant(false));
    expectSame(VarIsNull(Variant::byRef(&null)), Variant(true));
    expectSame(High(v3), i32(2));
    expectSame(Low(v3), i32(0));
    expectSame(High(shifted), i32(5));
    expectSame(Low(shifted), i32(2));
    // Dimensions are numbered from 1, so asking for dimension 3 of this two-dimensional array is
    // out of bounds.
    expectSame(VarArrayHighBound(grid, i32(2)), i32(7));
    expectSame(VarArrayLowBound(grid, i32(2)), i32(3));
    expectSame(VarArrayHighBound(grid, i32(1)), i32(1));
    expectError([&] { VarArrayHighBound(grid, i32(3)); }, u"Variant or safe array index out of bounds");
    expectError([] { High(i32(5)); }, u"Invalid argument");

    // The bounds vector holds low/high pairs: {0,4} makes one dimension, and {1,2,0,9} makes two.
    const Variant ints = VarArrayCreate(vec({i32(0), i32(4)}), i32(varInteger));
    EXPECT_EQ(ints.arrayElementType(), varInteger);
    expectSame(High(ints), i32(4));
    const Variant two = VarArrayCreate(vec({i32(1), i32(2), i32(0), i32(9)}), i32(varVariant));
    EXPECT_EQ(two.arrayDimCount(), 2);
    expectSame(VarArrayHighBound(two, i32(2)), i32(9));
    // An odd number of bounds cannot form pairs and is refused.
    expectError([] { VarArrayCreate(vec({i32(0), i32(1), i32(2)}), i32(varVariant)); }, u"Invalid array dimension");
    expectError([] { VarArrayCreate(i32(5), i32(varVariant)); }, u"Invalid array dimension");
    // A type code with bits above the variant type range is refused.
    expectError([] { VarArrayCreate(vec({i32(0), i32(1)}), i32(0x10000 | varInteger)); }, u"Invalid variant type");

    // Set bits wrap modulo 32: 0 gives 1, 3 gives 8 and 33 gives 2, which sum to 11 = 0b1011.
    expectSame(SetOf(vec({i32(0), i32(3), i32(33)})), i32(0b1011)); // 33 is bit 1
    // Bit 31 is the sign bit of the 32-bit mask.
    expectSame(SetOf(vec({i32(31)})), i32(INT32_MIN));
    expectSame(SetOf(vec({})), i32(0));
    expectSame(SetOf(i32(6)), i32(6)); // a single value is the mask itself

    int object = 0;
    // Any nonzero address counts as assigned; zero and Null do not.
    expectSame(Assigned(i64(reinterpret_cast<std::intptr_t>(&object))), Variant(true));
    expectSame(Assigned(i32(0)), Variant(false));
    expectSame(Assigned(null), Variant(false));
}

// Records what the dialog hooks receive instead of showing anything. InputQuery stores its
// arguments and writes answer into value only when confirm is set.
class RecordingMachine : public TatVirtualMachine {
public:
    using TatVirtualMachine::TatVirtualMachine;
    void MachineShowMessage(const UString &message) override { shown.push_back(message); }
    bool MachineInputQuery(const UString &c, const UString &p, UString &value) override {
        caption = c;
        prompt = p;
        initial = value;
        if (confirm) value = answer;
        return confirm;
    }
    int MachineMessageBox(const UString &, int, const UString &) override { return 0; }
    void WaitWhilePaused() override {}

    std::vector<UString> shown;
    UString caption, prompt, initial, answer;
    bool confirm = true;
};

TEST(SysHooks, DialogsGoThroughTheMachine) {
    TatScript script;
    RecordingMachine m(script);
    ShowMessage(m, str(u"hi"));
    ShowMessage(m, i32(12));
    expectError([&] { ShowMessage(m, Variant::null()); }, kNullToText);
    EXPECT_EQ(m.shown, (std::vector<UString>{u"hi", u"12"}));

    Variant value = str(u"old");
    m.answer = u"new";
    // The caption, the prompt and the variable's old text must all reach the machine.
    expectSame(InputQuery(m, str(u"Title"), str(u"Name:"), value), Variant(true));
    expectSame(value, str(u"new"));
    EXPECT_EQ(m.caption, u"Title");
    EXPECT_EQ(m.prompt, u"Name:");
    EXPECT_EQ(m.initial, u"old");

    m.confirm = false;
    Variant kept = i32(7);
    expectSame(InputQuery(m, str(u"T"), str(u"P"), kept), Variant(false));
    expectSame(kept, str(u"7")); // written back as the text the box held
}

TEST(SysHooks, RaiseBeepAndAutomation) {
    try {
        // Raise raises EatRuntimeError whose message is the given text.
        Raise(str(u"boom"));
        FAIL();
    } catch (const EatRuntimeError &e) {
        EXPECT_EQ(e.message(), u"boom");
    }
    expectError([] { CreateOleObject(str(u"Excel.Application")); },
                u"CreateOleObject('Excel.Application'): automation (OLE) objects are not available on this platform");
    expectError([] { GetActiveOleObject(str(u"Word.Application")); },
                u"GetActiveOleObject('Word.Application'): automation (OLE) objects are not available on this platform");
    try {
        // The automation failure must also have the type EOleUnavailable.
        CreateOleObject(str(u"X"));
    } catch (const EOleUnavailable &) {
    }

    int beeps = 0;
    SetBeepHandler([&] { ++beeps; });
    Beep();
    Beep();
    // An empty handler removes the counter, so the third Beep must not count.
    SetBeepHandler({});
    Beep(); // no handler: must not fail
    EXPECT_EQ(beeps, 2);
}

// Counts the ';'-separated parts of a hint, with an empty hint counting as 0. "S: string; Index:
// integer; Count: integer" gives 3.
int partsOf(const char16_t *hint) {
    const std::u16string_view h(hint);
    if (h.empty()) return 0;
    int n = 1;
    for (char16_t c : h) n += c == u';';
    return n;
}

TEST(SystemLibraryTable, RoutinesAsRegistered) {
    const auto routines = SystemRoutines();
    // The count and the first and last entries pin the table's order.
    EXPECT_EQ(routines.size(), 90u);
    EXPECT_EQ(std::u16string_view(routines.front().Name), u"UpperCase");
    EXPECT_EQ(std::u16string_view(routines.back().Name), u"FileSize");
    std::set<std::u16string> names;
    for (const SystemRoutineDef &r : routines) {
        SCOPED_TRACE(toUtf8(r.Name));
        std::u16string lower(r.Name);
        for (char16_t &c : lower)
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        EXPECT_TRUE(names.insert(lower).second) << "name twice";
        EXPECT_EQ(r.ArgCount, partsOf(r.Hint)) << "argument count and hint disagree";
        // Bit i marks argument i as by-reference. A mask of 0b1110 shifts to 0 only if there are
        // at least four arguments.
        EXPECT_EQ(r.ByRefMask >> r.ArgCount, 0u) << "by-reference bit beyond the arguments";
        // Lookup must return the table's own entry, not a copy.
        EXPECT_EQ(FindSystemRoutine(r.Name), &r);
    }

    struct Row {
        const char16_t *name;
        std::uint32_t byRef;
        TatTypeKind kind;
    };
    // Insert's mask 0b10 marks its second argument, the text it writes into. DecodeDate and
    // DecodeTime write every argument after the first.
    for (const Row &row : std::vector<Row>{
             {u"Delete", 0b1, tkString},
             {u"Insert", 0b10, tkString},
             {u"DecodeDate", 0b1110, tkInteger},
             {u"DecodeTime", 0b11110, tkInteger},
             {u"Inc", 0b1, tkInteger},
             {u"InputQuery", 0b100, tkString},
             {u"AssignFile", 0b1, tkClass},
             {u"AnsiCompareStr", 0, tkString},
             {u"FormatDateTime", 0, tkFloat},
             {u"Int", 0, tkInteger},
             {u"Odd", 0, tkEnumeration},
             {u"SetOf", 0, tkSet},
             {u"VarArrayCreate", 0, tkVariant},
             {u"Machine", 0, tkClass},
             {u"Beep", 0, tkNone},
             {u"Interpret", 0, tkNone},
             {u"ShowMessage", 0, tkString},
             {u"ReadLn", 0, tkVariant},
             {u"EOF", 0, tkVariant},
         }) {
        SCOPED_TRACE(toUtf8(row.name));
        const SystemRoutineDef *r = FindSystemRoutine(row.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ByRefMask, row.byRef);
        EXPECT_EQ(r->ResultKind, row.kind);
    }
    EXPECT_EQ(std::u16string_view(FindSystemRoutine(u"assignfile")->ResultClass), u"TFileClass");
    EXPECT_EQ(std::u16string_view(FindSystemRoutine(u"copy")->Hint), u"S: string; Index: integer; Count: integer");
    EXPECT_EQ(FindSystemRoutine(u"NoSuchRoutine"), nullptr);

    // The expected order puts LastExceptionMessage first and LastExceptionCol fifth.
    const auto props = SystemProperties();
    ASSERT_EQ(props.size(), 5u);
    EXPECT_EQ(std::u16string_view(props[0].Name), u"LastExceptionMessage");
    EXPECT_EQ(props[1].Kind, tkInteger);
    EXPECT_EQ(std::u16string_view(props[4].Name), u"LastExceptionCol");
    const auto root = RootClassMethods();
    ASSERT_EQ(root.size(), 2u);
    // The first root method is a class method, and the second has no result.
    EXPECT_TRUE(root[0].IsClassMethod);
    EXPECT_EQ(root[1].ResultKind, tkNone);
}

} // namespace
} // namespace tarn::test
