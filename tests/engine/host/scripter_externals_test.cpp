// External routines declared by Pascal scripts live as long as the routine information
// they call through: clearing or destroying the declaring script removes their "_DLL_"
// methods, and scripts compiled against those methods compile again.
#include "engine/host/scripter.h"
#include "host_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

const char16_t kDeclareStrLen[] =
    u"function CStrLen(s: PAnsiChar): Integer; cdecl; external 'libc.so.6' name 'strlen';\r\n"
    u"begin\r\n  Result := CStrLen('abc');\r\nend.";
const char16_t kCallStrLen[] = u"begin\r\n  Result := CStrLen('abcd');\r\nend.";

TatMethod *dllMethod(TatPascalScripter &s, UStringView name)
{
    TatClass *dll = s.ClassByName(u"TatDLL");
    return dll ? dll->MethodByName(name) : nullptr;
}

TEST(ScripterExternals, ClearingTheDeclaringScriptRemovesItsMethods)
{
    TatPascalScripter s;
    s.AllowDLLCalls = true;
    s.SetSourceText(kDeclareStrLen);
    EXPECT_EQ(s.Execute().toInteger(), 3);
    ASSERT_NE(dllMethod(s, u"CStrLen"), nullptr);

    // The new source clears the script and frees its routine information; a method left
    // behind would call through it.
    s.SetSourceText(kCallStrLen);
    EXPECT_EQ(dllMethod(s, u"CStrLen"), nullptr);
    EXPECT_THROW(s.Execute(), EatCompileError);
}

TEST(ScripterExternals, ScriptsUsingTheMethodsCompileAgain)
{
    TatPascalScripter s;
    s.AllowDLLCalls = true;
    TatScript &declaring = *s.CurrentScript();
    declaring.SetSourceText(kDeclareStrLen);
    declaring.Compile();
    TatScript &user = s.Scripts().Add();
    user.SetSourceText(kCallStrLen);
    EXPECT_EQ(user.VirtualMachine()->Execute().toInteger(), 4);
    ASSERT_TRUE(user.Compiled());

    declaring.SetSourceText(u"begin end.");
    EXPECT_FALSE(user.Compiled()) << "its solved call still pointed at the freed routine";
    EXPECT_THROW(user.VirtualMachine()->Execute(), EatCompileError);
}

TEST(ScripterExternals, AnotherDeclaringScriptKeepsWorking)
{
    TatPascalScripter s;
    s.AllowDLLCalls = true;
    TatScript &first = *s.CurrentScript();
    first.SetSourceText(kDeclareStrLen);
    first.Compile();
    TatScript &second = s.Scripts().Add();
    second.SetSourceText(u"function CAbs(x: Integer): Integer; cdecl; external 'libc.so.6' name 'abs';\r\n"
                         u"begin\r\n  Result := CAbs(-5);\r\nend.");
    EXPECT_EQ(second.VirtualMachine()->Execute().toInteger(), 5);

    // The first script was not the last to declare: its methods go all the same, and the
    // second declares its own again when it next runs.
    first.SetSourceText(u"begin end.");
    EXPECT_EQ(dllMethod(s, u"CStrLen"), nullptr);
    EXPECT_EQ(second.VirtualMachine()->Execute().toInteger(), 5);
    EXPECT_NE(dllMethod(s, u"CAbs"), nullptr);
}

TEST(ScripterExternals, DestroyingTheDeclaringScriptRemovesItsMethods)
{
    TatPascalScripter s;
    TatScript &declaring = s.Scripts().Add();
    declaring.SetSourceText(kDeclareStrLen);
    declaring.Compile();
    ASSERT_NE(dllMethod(s, u"CStrLen"), nullptr);
    s.Scripts().Delete(s.Scripts().IndexOf(&declaring));
    EXPECT_EQ(dllMethod(s, u"CStrLen"), nullptr);
}

TEST(ScripterExternals, DestroyingAScriptBetweenOthersLeavesTheListWhole)
{
    TatPascalScripter s;
    TatScript &declaring = s.Scripts().Add();
    TatScript &after = s.Scripts().Add();
    after.SetSourceText(u"begin\r\n  Result := 5;\r\nend.");
    after.Compile();
    declaring.SetSourceText(kDeclareStrLen);
    declaring.Compile();
    // Its destruction clears the other compiled scripts, walking the list it is leaving.
    s.Scripts().Delete(s.Scripts().IndexOf(&declaring));
    ASSERT_EQ(s.Scripts().Count(), 2);
    EXPECT_EQ(s.Scripts().GetItem(1), &after);
    EXPECT_EQ(after.VirtualMachine()->Execute().toInteger(), 5);
}

} // namespace
} // namespace tarn::test
