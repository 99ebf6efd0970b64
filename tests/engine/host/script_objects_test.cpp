// A script's own objects: its default instances and internal object belong to the script,
// the scripter's operations forward to it, and they go with it.
#include "engine/host/scripter.h"
#include "host_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

TEST(ScriptObjects, TheScriptOwnsItsDefaultInstances)
{
    TatPascalScripter s;
    TatScript &script = s.Scripts().Add();
    ASSERT_TRUE(script.HasDefInstances());
    ASSERT_EQ(script.DefInstances().Count(), 1);
    EXPECT_EQ(script.IntInstance(), script.DefInstances().GetItem(0));
    EXPECT_EQ(script.IntInstance()->atClass()->Name().rfind(u"TatInternalObject", 0), 0u);
    EXPECT_EQ(&s.ScriptDefInstances(script), &script.DefInstances());
    EXPECT_EQ(s.ScriptIntInstance(script), script.IntInstance());

    TComponent thing, other;
    script.AddObject(u"Thing", &thing);
    TatClass *otherClass = script.UsesObject(&other, u"Other");
    ASSERT_NE(otherClass, nullptr);
    EXPECT_EQ(script.DefInstances().Count(), 2);
    script.SetSourceText(u"begin\r\n  Result := Thing;\r\nend.");
    EXPECT_EQ(TatVirtualMachine::ObjectFromVariant(script.VirtualMachine()->Execute()), static_cast<void *>(&thing));
    script.UnuseObject(otherClass->Name());
    EXPECT_EQ(script.DefInstances().Count(), 1);
    script.RemoveObject(u"Thing");
    EXPECT_THROW(script.Compile(), EatCompileError);
}

TEST(ScriptObjects, TheyGoWithTheScriptWhateverTheHostHooks)
{
    TatPascalScripter s;
    TatScript &script = s.Scripts().Add();
    TComponent thing;
    script.AddObject(u"Thing", &thing);
    TatClass *internal = script.IntInstance()->atClass();

    // The destroy event is the host's: handling it takes nothing from the script's cleanup.
    bool destroyed = false;
    script.OnDestroy = [&](TatScript &) { destroyed = true; };
    s.Scripts().Delete(s.Scripts().IndexOf(&script));
    EXPECT_TRUE(destroyed);
    // Classes stay in the registry; a later internal object at the same address would find
    // this one, so it keeps none of the script's objects.
    EXPECT_EQ(internal->PropertyByName(u"Thing"), nullptr);
}

TEST(ScriptObjects, AScriptOfARegistryWithoutThemHasNone)
{
    TestRegistry r;
    TatScript script(&r);
    EXPECT_FALSE(script.HasDefInstances());
    EXPECT_EQ(script.IntInstance(), nullptr);
    EXPECT_THROW(script.DefInstances(), EatInternalError);
}

} // namespace
} // namespace tarn::test
