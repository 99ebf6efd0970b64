// What the three host libraries register: names in their case and order, argument counts,
// hints, optional and by-reference arguments, result kinds, and how a scripter loads them.
#include "library_harness.h"

#include "scripting/libs/sys_files.h"
#include "scripting/libs/system_library.h"
#include "scripting/libs/system_library_table.h"

namespace tarn {
namespace {

using test::LibRegistry;

// The list is checked for order and for ExplicitLoad. General is the only entry not flagged for
// explicit loading.
TEST(LibraryRegistration, ProcessListOrderAndLoading)
{
    RegisterScriptingLibraries();
    RegisterScriptingLibraries(); // a second call adds nothing
    std::vector<std::pair<std::string, bool>> list;
    for (const TatLibraryListItem &item : LibraryList())
        list.emplace_back(toUtf8(item.LibraryClass->LibraryName()), item.ExplicitLoad);
    const std::vector<std::pair<std::string, bool>> expected{
        {"General", false}, {"_DLL_", true}, {"qrvmTBytes", true}, {"uHEXFunction", true}, {"uPlotFunction", true}};
    EXPECT_EQ(list, expected);

    // LibRegistry's constructor itself loads qrvmTBytes and uHEXFunction.
    test::LibRegistry r;
    // The system library is a default instance of every scripter and reachable by name.
    EXPECT_GE(r.DefaultInstances().IndexOf(u"General"), 0);
    ASSERT_NE(r.SystemLibrary(), nullptr);
    EXPECT_NE(r.InternalClass()->MethodByName(u"General"), nullptr);
    // Loading by name ignores case and returns the one instance.
    TatScripterLibrary *bytes = r.LoadLibrary(u"QRVMTBYTES", true, false);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->ClassName(), u"TatqrvmTBytesLibrary");
    EXPECT_EQ(r.LoadLibrary(u"qrvmtbytes", false, false), bytes);
    // The lower-case name still finds To_Log, and its LibContext names the library it came from.
    EXPECT_EQ(r.ClassByName(u"TatuHEXFunctionLibrary")->MethodByName(u"to_log")->LibContext(), u"uHEXFunction");
}

TEST(LibraryRegistration, SystemLibraryFollowsItsTable)
{
    LibRegistry r;
    TatClass *sys = r.SystemLibrary();
    ASSERT_NE(sys, nullptr);
    // Methods must match the table entry by entry, in the same order and count.
    const auto table = syslib::SystemRoutines();
    ASSERT_EQ(sys->Methods().Count(), int(table.size()));
    for (int i = 0; i < int(table.size()); ++i) {
        const syslib::SystemRoutineDef &d = table[size_t(i)];
        const TatMethod &m = *sys->Methods()[i];
        SCOPED_TRACE(toUtf8(d.Name));
        EXPECT_EQ(m.Name(), d.Name);
        EXPECT_EQ(m.ArgCount(), d.ArgCount);
        // No system routine declares optional arguments.
        EXPECT_EQ(m.DefArgCount, 0);
        EXPECT_EQ(m.ResultDataType, d.ResultKind);
        EXPECT_EQ(std::uint32_t(m.ByRefArgMask), d.ByRefMask);
        EXPECT_FALSE(m.IsClassMethod());
        EXPECT_TRUE(bool(m.Proc)) << "every routine is implemented";
    }
    // Hints become argument names and type texts.
    const TatMethod *decode = sys->MethodByName(u"DecodeTime");
    EXPECT_EQ(decode->ArgDefs()[4].Name, u"MSec");
    EXPECT_EQ(decode->ArgDefs()[4].DataTypeName, u"Word");
    EXPECT_TRUE(decode->IsByRefArg(4));
    EXPECT_FALSE(decode->IsByRefArg(0));
    const TatMethod *assign = sys->MethodByName(u"AssignFile");
    // AssignFile's result is typed as the file class, so a script sees an object.
    EXPECT_EQ(assign->ResultClass, TFileClass::StaticClass());
    EXPECT_TRUE(assign->IsByRefArg(0));

    // Exactly these five properties, in this order, and each one read-only.
    std::vector<std::string> props;
    for (const auto &p : sys->Properties()) {
        props.push_back(toUtf8(p->Name()));
        EXPECT_FALSE(p->Writeable()) << toUtf8(p->Name());
    }
    EXPECT_EQ(props, (std::vector<std::string>{"LastExceptionMessage", "LastExceptionHelpContext",
                                               "LastExceptionClassName", "LastExceptionLine", "LastExceptionCol"}));
    EXPECT_EQ(sys->PropertyByName(u"LastExceptionLine")->DataType, tkInteger);

    TatClass *root = r.ClassByName(u"TObject");
    ASSERT_NE(root, nullptr);
    // Create is a class method, and MethodByName finds it as well, with a class result. Free is an
    // instance method.
    ASSERT_NE(root->ClassMethodByName(u"Create"), nullptr);
    EXPECT_EQ(root->MethodByName(u"Create")->ResultDataType, tkClass);
    ASSERT_NE(root->MethodByName(u"Free"), nullptr);
    EXPECT_FALSE(root->MethodByName(u"Free")->IsClassMethod());
}

TEST(LibraryRegistration, ProgramLibrariesAsTheirTablesSay)
{
    LibRegistry r;
    // optional is compared with DefArgCount, the number of arguments that have defaults.
    struct Row {
        const char16_t *name;
        int args;
        const char16_t *firstArgName, *firstArgType;
        int optional;
        TatTypeKind result;
    };
    const Row hex[] = {
        {u"ToHex_BYTE", 3, u"Bytes", u"TBytes", 2, tkVariant},
        {u"ToHexStr_ANSI", 1, u"Str", u"string", 0, tkVariant},
        {u"ToHexStr_Unicode", 1, u"Str", u"string", 0, tkVariant},
        {u"ToHexStr_UTF8", 1, u"Str", u"string", 0, tkVariant},
        {u"ToHexByte_ANSI", 1, u"Str", u"string", 0, tkVariant},
        {u"ToHexByte_Unicode", 1, u"Str", u"string", 0, tkVariant},
        {u"ToHexByte_UTF8", 1, u"Str", u"string", 0, tkVariant},
        {u"strToHEXByte", 1, u"HEXStr", u"string", 0, tkVariant},
        {u"HEXStr_To_ANSIStr", 1, u"HEXStr", u"string", 0, tkVariant},
        {u"HEXStr_To_UnicodeStr", 1, u"HEXStr", u"string", 0, tkVariant},
        {u"HEXStr_To_UTF8Str", 1, u"HEXStr", u"string", 0, tkVariant},
        {u"SendData_TO_COMport_byScript", 1, u"B", u"TBytes", 0, tkVariant},
        {u"To_Log", 1, u"Str", u"string", 0, tkVariant},
    };
    const Row tbytes[] = {
        {u"BytesOf", 1, u"s", u"TBytes", 0, tkVariant},
        {u"widebytesof", 1, u"s", u"TBytes", 0, tkVariant},
        {u"StringOf", 1, u"s", u"String", 0, tkVariant},
        {u"WideStringof", 1, u"s", u"String", 0, tkVariant},
        {u"SetLength", 2, u"ABytes", u"TBytes", 0, tkNone},
        {u"BytesLength", 1, u"ABytes", u"TBytes", 0, tkInteger},
    };
    // Compares count, exact case, order, argument count, defaults, result kind and the first
    // argument's name and type.
    auto check = [](const TatClass &c, std::span<const Row> rows) {
        ASSERT_EQ(c.Methods().Count(), int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            const Row &row = rows[size_t(i)];
            const TatMethod &m = *c.Methods()[i];
            SCOPED_TRACE(toUtf8(row.name));
            EXPECT_EQ(m.Name(), row.name) << "exact case and order";
            EXPECT_EQ(m.ArgCount(), row.args);
            EXPECT_EQ(m.DefArgCount, row.optional);
            EXPECT_EQ(m.ResultDataType, row.result);
            EXPECT_EQ(m.ArgDefs()[0].Name, row.firstArgName);
            EXPECT_EQ(m.ArgDefs()[0].DataTypeName, row.firstArgType);
            EXPECT_FALSE(m.IsClassMethod());
        }
    };
    const TatClass *hexClass = r.ClassByName(u"TatuHEXFunctionLibrary");
    const TatClass *bytesClass = r.ClassByName(u"TatqrvmTBytesLibrary");
    ASSERT_TRUE(hexClass && bytesClass);
    check(*hexClass, hex);
    check(*bytesClass, tbytes);
    // Plot_Clear's series is optional: without it every series is cleared.
    const Row plot[] = {
        {u"Plot", 2, u"Series", u"string", 0, tkNone},
        {u"Plot_Clear", 1, u"Series", u"string", 1, tkNone},
    };
    // LibRegistry does not load uPlotFunction, so it is loaded here before its class is looked up.
    ASSERT_NE(r.LoadLibrary(u"uPlotFunction", true, false), nullptr);
    const TatClass *plotClass = r.ClassByName(u"TatuPlotFunctionLibrary");
    ASSERT_TRUE(plotClass);
    check(*plotClass, plot);

    const TatMethod *toHex = hexClass->MethodByName(u"ToHex_BYTE");
    // Defaults are kept as source text: 16 for the second argument and a quoted space for the
    // third, named Delia.
    EXPECT_EQ(toHex->ArgDefs()[1].DefaultValueText, u"16");
    EXPECT_EQ(toHex->ArgDefs()[2].Name, u"Delia");
    EXPECT_EQ(toHex->ArgDefs()[2].DefaultValueText, u"' '");
    EXPECT_TRUE(bytesClass->MethodByName(u"SetLength")->IsByRefArg(0));
    EXPECT_FALSE(bytesClass->MethodByName(u"SetLength")->IsByRefArg(1));

    // G_BCount is the hex library's only property; it is writable and has a getter.
    ASSERT_EQ(hexClass->Properties().Count(), 1);
    const TatProperty *bcount = hexClass->PropertyByName(u"G_BCount");
    EXPECT_EQ(bcount->DataType, tkInteger);
    EXPECT_TRUE(bcount->Writeable());
    EXPECT_TRUE(bool(bcount->Getter));
}

} // namespace
} // namespace tarn
