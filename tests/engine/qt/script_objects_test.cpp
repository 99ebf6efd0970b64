// Script objects: a class script used by another script, each instance with its own run
// script (own globals, own initialisation), routine calls, properties, Free (also from inside
// the object's own routine), and the creation errors.
#include "engine/host/script_object.h"
#include "engine/host/scripter.h"
#include "engine/qt/script_form.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "scripting/libs/program_libraries.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tarn {
namespace {

std::string text(const Variant &v) { return toUtf8(v.toUString()); }

class ScriptObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScriptingLibraries();
        InstallScriptForms(); // the desktop's deferred destruction
        s = std::make_unique<TatPascalScripter>();
        s->AddVariable(u"Log", log);
        // The class script: its main block is the instance's initialisation.
        counter = &s->Scripts().Add();
        counter->SetUnitName(u"Counter");
        counter->SetSourceText(u"{$CLASS TCounter}\r\n"
                               u"var Count, Delta: Integer;\r\n"
                               u"procedure Inc; begin Count := Count + Delta; end;\r\n"
                               u"function Get: Integer; begin Result := Count; end;\r\n"
                               u"function Me: Variant; begin Result := Self; end;\r\n"
                               u"procedure Quit; begin Self.Free; Log := Log + 'after free;'; Count := 7;\r\n"
                               u"  if Self = nil then Log := Log + 'self gone;'; end;\r\n"
                               u"begin Count := 0; Delta := 1; Log := Log + 'init;'; end.");
    }

    std::unique_ptr<TatPascalScripter> s;
    TatScript *counter = nullptr;
    UString log;
};

TEST_F(ScriptObjectsTest, TwoInstancesKeepTheirOwnFieldsAndAreFreed)
{
    const int scriptsBefore = s->Scripts().Count();
    s->SetSourceText(u"uses Counter;\r\n"
                     u"var A, B: TCounter;\r\n"
                     u"var r;\r\n"
                     u"begin\r\n"
                     u"  A := TCounter.Create;\r\n"
                     u"  B := TCounter.Create;\r\n"
                     u"  A.Inc; A.Inc; B.Delta := 10; B.Inc;\r\n"
                     u"  r := IntToStr(A.Get) + ',' + IntToStr(B.Get) + ',' + IntToStr(A.Count);\r\n"
                     u"  if A.Me <> A then r := 'wrong self';\r\n"
                     u"  A.Free;\r\n"
                     u"  r := r + ',' + IntToStr(B.Get);\r\n"
                     u"  B.Free;\r\n"
                     u"  Result := r;\r\n"
                     u"end.");
    EXPECT_EQ(text(s->Execute()), "2,10,2,10");
    EXPECT_EQ(toUtf8(log), "init;init;");
    // Each instance's run script went with it.
    EXPECT_EQ(s->Scripts().Count(), scriptsBefore);
}

// Self.Free inside a routine of the object: the routine goes on in its run script, which is
// destroyed only once the run has ended (on the event loop's next turn).
TEST_F(ScriptObjectsTest, FreeFromInsideItsOwnRoutine)
{
    const int scriptsBefore = s->Scripts().Count();
    s->SetSourceText(u"uses Counter;\r\n"
                     u"var A: TCounter;\r\n"
                     u"begin A := TCounter.Create; A.Quit; Result := 'done'; end.");
    EXPECT_EQ(text(s->Execute()), "done");
    EXPECT_EQ(toUtf8(log), "init;after free;self gone;");
    EXPECT_EQ(PendingRunScriptCount(), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(PendingRunScriptCount(), 0);
    EXPECT_EQ(s->Scripts().Count(), scriptsBefore) << "the run script was not destroyed after the run";
}

// Free from outside a run still destroys the run script at once.
TEST_F(ScriptObjectsTest, FreeOutsideARunIsImmediate)
{
    const int scriptsBefore = s->Scripts().Count();
    s->SetSourceText(u"uses Counter;\r\nvar A;\r\nbegin A := TCounter.Create; Result := A; end.");
    TObject *a = reinterpret_cast<TObject *>(std::intptr_t(s->Execute().toInt64()));
    ASSERT_EQ(s->Scripts().Count(), scriptsBefore + 1);
    delete a;
    EXPECT_EQ(s->Scripts().Count(), scriptsBefore);
}

TEST_F(ScriptObjectsTest, LateBoundCallsReachTheInstance)
{
    s->SetSourceText(u"uses Counter;\r\n"
                     u"var A;\r\n"
                     u"begin A := TCounter.Create; A.Inc; Result := A.Get; A.Free; end.");
    EXPECT_EQ(s->Execute().toInteger(), 1);
}

TEST_F(ScriptObjectsTest, RunScriptIsDerivedFromTheBaseAndHoldsItsCode)
{
    s->SetSourceText(u"uses Counter;\r\nvar A;\r\nbegin A := TCounter.Create; Result := A; end.");
    const Variant obj = s->Execute();
    TatScript *run = ObjectRunScript(reinterpret_cast<TObject *>(std::intptr_t(obj.toInt64())));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->OriginalScript(), counter);
    EXPECT_EQ(run->ScriptInfo().Behavior(), sbClass);
    EXPECT_TRUE(run->Compiled() || run->FirstInstruction() != nullptr);
    EXPECT_EQ(run->SourceCode(), counter->SourceCode());
    delete RunScriptObject(run);
}

TEST_F(ScriptObjectsTest, ClassMembersNeedAnObject)
{
    s->SetSourceText(u"uses Counter;\r\nvar A: TCounter;\r\nbegin A := nil; A.Inc; end.");
    try {
        s->Execute();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_NE(toUtf8(e.message()).find("Access Violation: Object reference in null"), std::string::npos) << toUtf8(e.message());
    }
}

TEST_F(ScriptObjectsTest, CreateWithoutBaseScriptFails)
{
    // A class registered by the host under the script-object class, with no script behind it.
    s->DefineClass(ScriptClassRef(u"TNoScript", TScriptBaseObject::StaticClass()), u"TNoScript");
    s->SetSourceText(u"begin TNoScript.Create; end.");
    try {
        s->Execute();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_NE(toUtf8(e.message()).find("Cannot create script-based object: BaseScript not assigned."),
                  std::string::npos)
            << toUtf8(e.message());
    }
}

} // namespace
} // namespace tarn
