// The script object: the compile pipeline through a language's hooks, source changes and
// their refusal while running, clearing, derived scripts and library registration.
#include "machine_test_util.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

// A toy language: every line is "ret <integer>", "bad" (not in the grammar) or "call <x>"
// (a call to a routine that must exist). The main block returns the last ret value.
class ToyScript : public TatScript {
public:
    using TatScript::TatScript;
    // Counts GenerateCode calls, so a test can tell whether a compile really happened again.
    int generated = 0;

protected:
    // Each line's offset assumes a two-character break after the line before. For "ret 1" then
    // "bad", the bad line starts at 7 and reports 8, which the compiler shows as position 2,1.
    bool CheckSyntax(int &errorPos) override
    {
        int offset = 0;
        for (const UString &line : FSourceCode) {
            if (line == u"bad") {
                errorPos = offset + 1; // the furthest position read, one past the failure
                return false;
            }
            // This uses the same offset rule as GenerateCode, so both report positions the same
            // way.
            offset += int(line.size()) + 2;
        }
        return true;
    }
    // Every "ret" pushes its value, and every "call" emits a zero-argument call by name, which
    // fails to resolve if no such routine exists. For "ret 1", "  ", "call Missing" the offsets
    // are 0, 7 and 11, so the error reads position 3,1.
    void GenerateCode() override
    {
        ++generated;
        CodeAssembler a(*this);
        a.Prepare(u"Main", 0);
        int offset = 0;
        for (const UString &line : FSourceCode) {
            // Tags the next instruction with the line's offset, so a failure to resolve it points
            // at that line.
            a.At(offset);
            if (line.rfind(u"ret ", 0) == 0)
                a.PushInt(std::stoll(toUtf8(line.substr(4))));
            else if (line.rfind(u"call ", 0) == 0)
                a.Call(line.substr(5), 0);
            offset += int(line.size()) + 2;
        }
        // All the pushed values are left on the stack. With several of them the result comes back
        // as an array, as ChangeClearsTheScriptAndTellsTheScripter relies on.
        a.Op(inRet);
    }
};

// The cast in vm() holds only because the script is built with testMachineFactory.
struct Toy {
    explicit Toy(TatScripterLink *link = nullptr) : script(link, testMachineFactory()) {}
    TestMachine &vm() { return static_cast<TestMachine &>(*script.VirtualMachine()); }
    ToyScript script;
};

// Returns "ok" when no exception escapes, or "!" followed by the exception text.
std::string compileOutcome(const std::function<void()> &f)
{
    try {
        f();
        return "ok";
    } catch (const Exception &e) {
        return std::string("!") + e.what();
    }
}

TEST(ScriptCompile, PipelineReportsSyntaxAndLabelErrorsWithPositions)
{
    struct Case {
        std::vector<UString> source;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {{u"ret 1", u"ret 2"}, "ok"},
        {{u"ret 1", u"bad"}, "!Syntax error.\r\nSource position: 2,1"},
        {{u"ret 1", u"  ", u"call Missing"}, "!Unknown method ou subroutine: 'Missing'.\r\nSource position: 3,1"},
    };
    for (const Case &c : cases) {
        Toy t;
        t.script.SetSourceCode(c.source);
        EXPECT_EQ(compileOutcome([&] { t.script.Compile(); }), c.expected);
        // A failed compile leaves the script uncompiled and discards the generated code.
        EXPECT_EQ(t.script.Compiled(), std::string(c.expected) == "ok");
        EXPECT_EQ(t.script.CodeStream().empty(), std::string(c.expected) != "ok");
    }
}

TEST(ScriptCompile, SilentCompilationReportsNothingAndTheNextRunCompilesAgain)
{
    Toy t;
    t.script.SetSourceCode({u"ret 1", u"call Missing"});
    // A silent compile with an unresolved call throws nothing. It sets SilentCompiled but not
    // Compiled, and leaves the silent mode off afterwards.
    t.script.SilentCompile();
    EXPECT_TRUE(t.script.SilentCompiled());
    EXPECT_FALSE(t.script.Compiled());
    EXPECT_FALSE(t.script.SilentCompilation());
    EXPECT_EQ(t.script.ScriptInfo().Routines().Count(), 1); // the info is gathered
    EXPECT_EQ(compileOutcome([&] { t.vm().Execute(); }),
              "!Unknown method ou subroutine: 'Missing'.\r\nSource position: 2,1");
    // One generation comes from the silent compile and one from the full compile that Execute
    // triggered.
    EXPECT_EQ(t.script.generated, 2);
}

TEST(ScriptCompile, AssigningCompiledCompilesOrClears)
{
    Toy t;
    t.script.SetSourceCode({u"ret 5"});
    t.script.SetCompiled(true);
    EXPECT_TRUE(t.script.Compiled());
    // Setting Compiled to true again does not regenerate, so generated stays at 1.
    t.script.SetCompiled(true);
    EXPECT_EQ(t.script.generated, 1);
    EXPECT_EQ(describe(t.vm().Execute()), "Int64:5");
    // Setting it to false clears the code, which leaves no first instruction.
    t.script.SetCompiled(false);
    EXPECT_FALSE(t.script.Compiled());
    EXPECT_EQ(t.script.FirstInstruction(), nullptr);
}

TEST(ScriptSource, ChangeClearsTheScriptAndTellsTheScripter)
{
    FakeScripter link;
    Toy t(&link);
    t.script.SetSourceCode({u"ret 5"});
    EXPECT_EQ(describe(t.vm().Execute()), "Int64:5");
    EXPECT_FALSE(t.script.CodeStream().empty());
    // CRLF, LF and a lone CR are each taken as a line break.
    t.script.SetSourceText(u"ret 6\r\nret 7\nret 8\rret 9");
    EXPECT_EQ(t.script.SourceCode(), (std::vector<UString>{u"ret 6", u"ret 7", u"ret 8", u"ret 9"}));
    EXPECT_FALSE(t.script.Compiled());
    EXPECT_TRUE(t.script.CodeStream().empty());
    // SetSourceCode and SetSourceText each notify the scripter once.
    EXPECT_EQ(link.sourceChanges, 2);
    // Recompiled from the new lines: four values left, so four results.
    const Variant r = t.vm().Execute();
    // Four values are pushed, so the result is a four-element array; element 3 is the last, 9.
    ASSERT_TRUE(r.isArray());
    EXPECT_EQ(describe(r.arrayGet({3})), "Int64:9");
}

// A host method that runs `action` while the script's main block is running.
struct WhileRunning {
    // Registers THost as the link's only class, with Act bound to a host function that runs
    // action, plus a default instance of it.
    explicit WhileRunning(std::function<void()> action) : k(u"THost"), o(&k)
    {
        fn.fn = [action](TatVirtualMachine &) { action(); };
        k.methods = {{u"Act", fn.proc()}};
        link.classes = {&k};
        link.defaultInstances = {&o};
    }
    // The call names Act and refers to method 0 of class 0, the one class the link registers.
    void emitCall(CodeAssembler &a)
    {
        TSimplifiedCode &c = a.Op(inCallProc);
        c.vString = u"Act";
        c.vSmallInt = 1;
        c.vSave2() = EncodeMemberReference(0, 0, mkMethod);
    }
    HostFn fn;
    FakeClass k;
    FakeObject o;
    FakeScripter link;
};

TEST(ScriptSource, ChangeWhileRunningIsRefusedAndTheOldSourceStays)
{
    // The host must exist before the Toy, which takes host.link, so the action reaches the Toy
    // through a pointer set afterwards.
    Toy *toy = nullptr;
    std::string refusal;
    WhileRunning host([&] {
        refusal = compileOutcome([&] { toy->script.SetSourceCode({u"ret 99"}); });
        refusal += " / " + compileOutcome([&] { toy->script.Clear(); });
        refusal += " / " + compileOutcome([&] { toy->script.Compile(); });
    });
    Toy t(&host.link);
    toy = &t;
    t.script.SetSourceCode({u"ret 3"});
    t.script.Compile();
    // Splice the host call in front of the main block's return.
    TSimplifiedCode *ret = t.script.DetachLastInstruction();
    // The assembler appends at the end of the code, which is why the return was detached first and
    // is reattached after the call.
    CodeAssembler a(t.script);
    host.emitCall(a);
    t.script.AttachInstruction(ret);

    // The result is still 3, and the refusal messages show each of the three calls was rejected
    // while the script ran.
    EXPECT_EQ(describe(t.vm().Execute()), "Int64:3");
    EXPECT_EQ(refusal,
              "!Cannot change script source code while script is running. / "
              "!Cannot clear script while script is running. / "
              "!Cannot compile script while script is running.");
    EXPECT_EQ(t.script.SourceCode(), std::vector<UString>{u"ret 3"});
}

// A script built without a machine factory refuses to compile.
TEST(ScriptObject, WithoutAMachineClassTheScriptCannotBeUsed)
{
    TatScript s;
    EXPECT_EQ(compileOutcome([&] { s.Compile(); }),
              "!INTERNAL ERROR\r\nVirtual Machine class not specified. Please add unit \"ScripterInit\" to the uses "
              "clause of your application");
}

// Each SetOriginalScript call adds the script to its base's list, and passing nullptr removes it.
// Destroying the base resets the original of the scripts still derived from it.
TEST(ScriptObject, DerivedScriptsFollowTheirBase)
{
    auto base = std::make_unique<Toy>();
    Toy derived, other;
    derived.script.SetOriginalScript(&base->script);
    other.script.SetOriginalScript(&base->script);
    EXPECT_EQ(base->script.DerivedScripts().size(), 2u);
    other.script.SetOriginalScript(nullptr);
    EXPECT_EQ(base->script.DerivedScripts(), std::vector<TatScript *>{&derived.script});
    // The base is held in a unique_ptr so it can be destroyed while derived still lives.
    base.reset();
    EXPECT_EQ(derived.script.OriginalScript(), nullptr);
}

class LibraryLink : public FakeScripter {
public:
    // The handle returned is a pointer to the stored name; UnregisterScriptLibrary reads the name
    // back through it.
    void *RegisterScriptLibrary(TatScript &, const UString &name) override
    {
        names.push_back(name);
        // The pointer stays valid only while names does not reallocate, which the reserve in
        // SelfRegistrationAsLibrary ensures.
        return &names.back();
    }
    void UnregisterScriptLibrary(TatScript &, void *library) override
    {
        removed.push_back(*static_cast<UString *>(library));
    }
    std::vector<UString> names, removed;
};

TEST(ScriptObject, SelfRegistrationAsLibrary)
{
    LibraryLink link;
    // Reserving ahead keeps the element pointers handed out as library handles valid through later
    // push_backs.
    link.names.reserve(8);
    Toy t(&link);
    t.script.SetSourceCode({u"ret 1"});
    // Registering compiles the script and sets its unit name to the library name.
    t.script.SelfRegisterAsLibrary(u"MyLib");
    EXPECT_TRUE(t.script.Compiled());
    EXPECT_EQ(t.script.UnitName(), u"MyLib");
    EXPECT_TRUE(t.script.IsRegisteredAsLibrary(link));
    // Registering again replaces the earlier registration with that scripter.
    t.script.SelfRegisterAsLibrary(u"MyLib2");
    EXPECT_EQ(link.removed, std::vector<UString>{u"MyLib"});
    // With an empty name, the remaining MyLib2 registration with this link is removed.
    t.script.SelfUnregisterAsLibrary(link, u"");
    EXPECT_EQ(link.removed, (std::vector<UString>{u"MyLib", u"MyLib2"}));
    EXPECT_FALSE(t.script.IsRegisteredAsLibrary(link));

    // This link does not override library registration, so SelfRegisterAsLibrary fails with the
    // message below.
    FakeScripter plain;
    Toy u(&plain);
    EXPECT_EQ(compileOutcome([&] { u.script.SelfRegisterAsLibrary(u"X"); }),
              "!Script cannot be registered as library 'X': no library support");
}

} // namespace
} // namespace tarn::test

#include "engine/runtime/console_machine.h"
#include "engine/runtime/scripts.h"

#include <sstream>

namespace tarn::test {
namespace {

// The factory builds each script, so Add returns ToyScripts bound to the given link. Unit-name
// lookup ignores case, and Delete takes the index from IndexOf.
TEST(Scripts, FactoryAndLookupByUnitName)
{
    FakeScripter link;
    TatScripts scripts(&link, [](TatScripterLink *l) { return std::make_unique<ToyScript>(l, testMachineFactory()); });
    TatScript &a = scripts.Add();
    TatScript &b = scripts.Add();
    EXPECT_NE(dynamic_cast<ToyScript *>(&a), nullptr);
    EXPECT_EQ(a.Scripter(), &link);
    b.SetUnitName(u"Helpers");
    EXPECT_EQ(scripts.FindByUnitName(u"HELPERS"), &b);
    EXPECT_EQ(scripts.FindByUnitName(u"Other"), nullptr);
    scripts.Delete(scripts.IndexOf(&a));
    EXPECT_EQ(scripts.Count(), 1);
    EXPECT_EQ(scripts.GetItem(0), &b);
}

// Messages go to the output stream in UTF-8, so é becomes the two bytes C3 A9. An input query
// prints the title on its own line, then the prompt and a space, then reads one line without its
// CRLF.
TEST(ConsoleMachine, PlatformOperationsUseTheStreams)
{
    std::ostringstream out;
    std::istringstream in("first answer\r\n");
    TatScript s(nullptr, TatConsoleMachine::Factory(out, in));
    TatVirtualMachine &vm = *s.VirtualMachine();
    vm.MachineShowMessage(u"h\u00e9llo");
    UString value = u"default";
    EXPECT_TRUE(vm.MachineInputQuery(u"Title", u"Name?", value));
    EXPECT_EQ(value, u"first answer");
    // With an empty title no title line is printed, and no input is left, so the query returns
    // false.
    EXPECT_FALSE(vm.MachineInputQuery(u"", u"Again?", value));
    // The message box prints the caption, ": " and the text, and returns 1.
    EXPECT_EQ(vm.MachineMessageBox(u"Done", -1, u"Box"), 1);
    EXPECT_EQ(out.str(), "h\xC3\xA9llo\nTitle\nName? Again? Box: Done\n");
}

} // namespace
} // namespace tarn::test
