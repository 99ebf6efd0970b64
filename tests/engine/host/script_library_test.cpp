// Scripts used as libraries: routines and globals become members, calls run in the library
// script's machine with by-reference parameters written back, removal takes the members away.
#include "host_test_util.h"

#include "engine/host/script_based_library.h"
#include "engine/runtime/code_assembler.h"
#include "engine/runtime/variant_test_util.h"

#include <filesystem>
#include <fstream>

namespace tarn {
namespace {

using test::CodeAssembler;
using test::messageOf;
using test::TestRegistry;
using test::TestScript;

// unit MyUnit: var Counter; function Add(a, b); procedure Swap(var a, var b);
// function Bump (Counter + 1); private function Hidden.
void assembleLibrary(TatScript &s)
{
    // The code is assembled directly into the script, with no source; one global slot is reserved,
    // and Bump reaches Counter as global 0.
    CodeAssembler a(s);
    a.Slot(inGlobalPrepare, 1);
    s.ScriptInfo().DeclareGlobal(u"Counter", -1, -1, moNone);

    // Arguments are read from negative slots, the first from -2 and the last from -1; the sum
    // stays on the stack for inRet to return.
    a.Prepare(u"Add", 1, 2);
    a.Slot(inPushVar, -2);
    a.Slot(inPushVar, -1);
    a.Op(inOperAdd);
    a.Op(inRet);

    // Swap stores a into local 1, writes b through the reference in a, then writes the saved value
    // through the reference in b; mask 3 sets one bit for each of the two parameters, and test
    // RoutinesAndGlobalsBecomeMembers expects this mask on the class method.
    a.Prepare(u"Swap", 2, 2, false);
    TatRoutineInfo *swap = s.ScriptInfo().RoutineByName(u"Swap");
    swap->Variables()[0]->SetModifier(moVar);
    swap->Variables()[1]->SetModifier(moVar);
    swap->SetByRefArgMask(3);
    a.Slot(inPushVar, -2);
    a.Slot(inStoreVar, 1);
    a.Slot(inPushVar, -1);
    a.Slot(inStoreVarRef, -2);
    a.Slot(inPushVar, 1);
    a.Slot(inStoreVarRef, -1);
    a.Op(inRet);

    // Counter := Counter + 1, then the new value is pushed again as the result.
    a.Prepare(u"Bump", 1, 0);
    a.Slot(inPushGlobalVar, 0);
    a.PushInt(1);
    a.Op(inOperAdd);
    a.Slot(inStoreGlobalVar, 0);
    a.Slot(inPushGlobalVar, 0);
    a.Op(inRet);

    // Marked private, so it is left out of the members of the library class.
    a.Prepare(u"Hidden", 1, 0);
    s.ScriptInfo().RoutineByName(u"Hidden")->SetVisibility(rvPrivate);
    a.Op(inRet);
    a.Finish();
}

// Registers the assembled script as unit MyUnit in its own registry; the registry adds the new
// library last, and the library's class is named TatScriptBasedLibrary followed by the unit name.
struct LibraryFixture {
    TestRegistry r;
    TestScript lib{&r};
    TatScriptBasedLibrary *library = nullptr;
    TatClass *cls = nullptr;

    LibraryFixture()
    {
        assembleLibrary(lib.script);
        lib.script.SelfRegisterAsLibrary(u"MyUnit");
        library = dynamic_cast<TatScriptBasedLibrary *>(r.LibInstances().back());
        cls = r.ClassByName(u"TatScriptBasedLibraryMyUnit");
    }

    // Runs a caller script: `body` pushes operands, calls are made with `member`.
    std::string run(int locals, const std::function<void(CodeAssembler &, LibraryFixture &)> &body)
    {
        // The caller is a separate script in the same registry, so each call crosses from the
        // caller's machine into the library script's machine.
        TestScript caller(&r);
        CodeAssembler a(caller.script);
        // Routine T takes no arguments and gets `locals` + 1 slots, so the bodies can use slots 1
        // to `locals`.
        a.Prepare(u"T", locals + 1, 0);
        body(a, *this);
        a.Op(inRet);
        a.Finish();
        try {
            return test::describe(caller.vm().ExecuteSubroutine(u"T"));
        } catch (const EatScripterRuntime &e) {
            // On error the result is "!" followed by the message, cut just before " when
            // evaluating"; if that text is missing, find returns npos and the whole message is
            // kept.
            const std::string msg = toUtf8(e.OriginalMessage());
            return "!" + msg.substr(0, msg.find(" when evaluating"));
        }
    }

    // Builds a call instruction by hand. vInteger selects the class's default instance, vByte
    // holds the argument count, and vSmallInt is 1 for a method and 0 for a property accessor.
    // vSave2 packs the member index, class index and kind together.
    TSimplifiedCode &member(CodeAssembler &a, const UString &name, int kind, int args)
    {
        // For a getter or setter the index is the property's, not a method's.
        const int index = kind == mkMethod ? cls->MethodByName(name)->Index() : cls->PropertyByName(name)->Index();
        TSimplifiedCode &c = a.Op(inCallProc);
        c.vInteger = r.DefaultInstances().IndexOf(cls->Name());
        c.vByte = std::uint8_t(args);
        c.vSmallInt = kind == mkMethod ? 1 : 0;
        c.vString = name;
        c.vString2 = cls->Name();
        c.vSave2() = EncodeMemberReference(index, cls->Index(), kind);
        return c;
    }
};

TEST(ScriptLibraries, RoutinesAndGlobalsBecomeMembers)
{
    LibraryFixture f;
    ASSERT_NE(f.cls, nullptr);
    ASSERT_NE(f.library, nullptr);
    EXPECT_EQ(f.library->NewClass(), f.cls);
    EXPECT_EQ(f.cls->BaseScript(), &f.lib.script);
    EXPECT_EQ(test::memberNames(f.cls->Methods()), (std::vector<std::string>{"Add", "Swap", "Bump"}));
    EXPECT_EQ(test::memberNames(f.cls->Properties()), std::vector<std::string>{"Counter"});
    EXPECT_EQ(f.cls->MethodByName(u"Swap")->ByRefArgMask, 3) << "both var parameters by reference";
    EXPECT_EQ(f.cls->MethodByName(u"Add")->ArgDefs()[1].Name, u"arg1");
    EXPECT_EQ(f.cls->MethodByName(u"Add")->ResultDataType, tkVariant);
    EXPECT_GE(f.r.DefaultInstances().IndexOf(u"TatScriptBasedLibraryMyUnit"), 0);
    EXPECT_NE(f.r.InternalClass()->MethodByName(u"MyUnit"), nullptr);
    EXPECT_EQ(f.r.LibInstances().back(), f.library);
    EXPECT_EQ(f.library->GetLibraryName(), u"MyUnit");
}

TEST(ScriptLibraries, CallsRunInTheLibraryScript)
{
    LibraryFixture f;
    EXPECT_EQ(f.run(0,
                    [](CodeAssembler &a, LibraryFixture &f) {
                        a.PushInt(2);
                        a.PushInt(40);
                        f.member(a, u"Add", mkMethod, 2);
                        a.Slot(inPushOutput, 0);
                    }),
              "Int64:42");
    // local1 := 'a'; local2 := 'b'; Swap(local1, local2); local1 + local2
    EXPECT_EQ(f.run(2,
                    [](CodeAssembler &a, LibraryFixture &f) {
                        a.PushStr(u"a");
                        a.Slot(inStoreVar, 1);
                        a.PushStr(u"b");
                        a.Slot(inStoreVar, 2);
                        // Both locals are pushed by reference, so Swap's writes land in the
                        // caller's slots 1 and 2; "b" + "a" then gives "ba".
                        a.Slot(inPushVarByRef, 1);
                        a.Slot(inPushVarByRef, 2);
                        f.member(a, u"Swap", mkMethod, 2);
                        a.Slot(inPushVar, 1);
                        a.Slot(inPushVar, 2);
                        a.Op(inOperAdd);
                    }),
              "UnicodeString:ba");
    // The library keeps its globals between calls; the property reads and writes them.
    EXPECT_EQ(f.run(0,
                    [](CodeAssembler &a, LibraryFixture &f) {
                        a.PushInt(10);
                        // Counter is set to 10, each Bump adds 1, and the getter reads 12 back,
                        // which shows the global lives on in the library script between calls.
                        f.member(a, u"Counter", mkSetter, 255);
                        f.member(a, u"Bump", mkMethod, 0);
                        f.member(a, u"Bump", mkMethod, 0);
                        f.member(a, u"Counter", mkGetter, 0);
                        a.Slot(inPushOutput, 0);
                    }),
              "Int64:12");
}

TEST(ScriptLibraries, RemovalTakesTheMembersAway)
{
    LibraryFixture f;
    ASSERT_TRUE(f.lib.script.IsRegisteredAsLibrary(f.r));
    f.cls->RemoveProperty(u"Counter"); // removed by the host first: not freed twice
    const size_t loaded = f.r.LibInstances().size();
    // Unregistering removes the library instance, all of the class's members, the unit's method on
    // the internal class and the default instance.
    f.lib.script.SelfUnregisterAsLibrary(f.r, u"MyUnit");
    EXPECT_FALSE(f.lib.script.IsRegisteredAsLibrary(f.r));
    EXPECT_EQ(f.r.LibInstances().size(), loaded - 1);
    EXPECT_EQ(f.cls->Methods().Count(), 0);
    EXPECT_EQ(f.cls->Properties().Count(), 0);
    EXPECT_EQ(f.r.InternalClass()->MethodByName(u"MyUnit"), nullptr);
    EXPECT_EQ(f.r.DefaultInstances().IndexOf(u"TatScriptBasedLibraryMyUnit"), -1);
}

TEST(ScriptLibraries, RegisteringAgainReplacesTheLibrary)
{
    LibraryFixture f;
    const size_t loaded = f.r.LibInstances().size();
    // Registering the same unit name a second time leaves the library count unchanged, and the
    // class still has three methods rather than six.
    f.lib.script.SelfRegisterAsLibrary(u"MyUnit");
    EXPECT_EQ(f.r.LibInstances().size(), loaded);
    EXPECT_EQ(test::memberNames(f.cls->Methods()), (std::vector<std::string>{"Add", "Swap", "Bump"}))
        << "the old library's members went with it";
    EXPECT_EQ(f.lib.script.UnitName(), u"MyUnit");
}

TEST(ScriptLibraries, ClassAndFormScriptsNeedTheirObjectClasses)
{
    TestRegistry r;
    const size_t before = r.LibInstances().size();
    TestScript s(&r);
    s.script.ScriptInfo().SetScriptClassName(u"TMyForm");
    s.script.ScriptInfo().SetBehavior(sbForm);
    // A form script needs a default form class in the registry; with none set, registration throws
    // before any library is added.
    EXPECT_EQ(messageOf<EatInternalError>([&] { RegisterScriptAsLibrary(r, s.script, u"FormUnit"); }),
              "INTERNAL ERROR\r\nDefaultScriptFormClass class not specified. Please add unit \"ScripterInit\" to the "
              "uses clause of your application");
    EXPECT_EQ(r.LibInstances().size(), before);
}

// ---- units among the scripter's scripts and in files -----------------------------------------

// A script whose compiler is a stand-in: it records the source and produces the test library.
class StandInScript : public TatScript {
public:
    StandInScript(TatScripterLink *link) : TatScript(link, test::testMachineFactory()) {}
    // FCompiling is true while the library is assembled, as it would be during a compile;
    // SetCompilingForTest lets a test leave it set.
    void Compile() override
    {
        compiledSource = SourceCode();
        Clear();
        FCompiling = true;
        assembleLibrary(*this);
        FCompiling = false;
    }
    void SetCompilingForTest(bool v) { FCompiling = v; }
    std::vector<UString> compiledSource;
};

class ScriptOwningRegistry : public TestRegistry {
public:
    std::vector<std::unique_ptr<StandInScript>> scripts;
    StandInScript &NewScript()
    {
        scripts.push_back(std::make_unique<StandInScript>(this));
        return *scripts.back();
    }

protected:
    // These overrides make the registry find its scripts in `scripts` and create new ones there,
    // which is why loaded scripts can be cast to StandInScript.
    int ScriptCount() const override { return int(scripts.size()); }
    TatScript *ScriptAt(int i) const override { return scripts[size_t(i)].get(); }
    TatScript *AddScript() override { return &NewScript(); }
};

TEST(UnitLibraries, AScriptOfTheScripterIsFoundByItsUnitName)
{
    ScriptOwningRegistry r;
    StandInScript &unit = r.NewScript();
    unit.Compile();
    unit.ScriptInfo().SetUnitName(u"MyUnit");
    // The name matches in any letter case; the second load returns the same library and does not
    // register the unit again.
    TatScripterLibrary *lib = r.LoadLibrary(u"MYUNIT", true, false);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(static_cast<TatScriptBasedLibrary *>(lib)->InternalScript(), &unit);
    EXPECT_TRUE(unit.IsRegisteredAsLibrary(r));
    EXPECT_EQ(r.LoadLibrary(u"myunit", false, false), lib) << "registered once";

    StandInScript &cyclic = r.NewScript();
    cyclic.ScriptInfo().SetUnitName(u"Cyclic");
    // The script is marked as still compiling, so loading it reports a circular reference; the
    // flag is then cleared.
    cyclic.SetCompilingForTest(true);
    EXPECT_EQ(messageOf<EatInternalError>([&] { r.LoadLibrary(u"cyclic", true, true); }),
              "INTERNAL ERROR\r\nCircular reference for unit cyclic.");
    cyclic.SetCompilingForTest(false);
}

struct UnitFolder {
    std::filesystem::path dir;
    UnitFolder()
    {
        // mkdtemp creates a directory with a unique name in place of the XXXXXX; the destructor
        // removes it with its contents.
        char tmpl[] = "/tmp/tarn_unitsXXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~UnitFolder() { std::filesystem::remove_all(dir); }
    UString path(const char *name) const { return fromUtf8((dir / name).string()); }
};

void usePascalFiles(TatScripterRegistry &r, const UnitFolder &units)
{
    // Units are searched only in the temporary folder, as compiled .pcu files or as .psc source
    // files.
    r.LibOptions.UseScriptFiles = true;
    r.LibOptions.CompiledFileExt = u".pcu";
    r.LibOptions.SourceFileExt = u".psc";
    r.LibOptions.SearchPath = {fromUtf8(units.dir.string())};
}

TEST(UnitLibraries, CompiledUnitFilesAreLoadedIntoANewScript)
{
    UnitFolder units;
    {
        // A separate registry writes the compiled file, so the loading registry has no script for
        // the unit beforehand.
        TestRegistry other;
        TestScript compiled(&other);
        assembleLibrary(compiled.script);
        compiled.script.SaveCodeToFile(units.path("FileUnit.pcu"));
    }
    ScriptOwningRegistry r;
    usePascalFiles(r, units);
    TatScripterLibrary *lib = r.LoadLibrary(u"fileunit", true, false);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(r.LoadedScripts().size(), 1u);
    TatScript *loaded = r.LoadedScripts()[0];
    // An empty compiledSource shows that Compile never ran: the code came from the .pcu file.
    EXPECT_TRUE(static_cast<StandInScript *>(loaded)->compiledSource.empty()) << "not compiled from source";
    EXPECT_EQ(loaded->FileName(), units.path("FileUnit.pcu"));
    // Loading again under a differently cased name returns the same library without loading a
    // second script.
    EXPECT_EQ(r.LoadLibrary(u"FileUnit", true, false), lib);
    EXPECT_EQ(r.LoadedScripts().size(), 1u);
    // The class name keeps the unit name as it was spelled in the first load.
    TatClass *cls = r.ClassByName(u"TatScriptBasedLibraryfileunit");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(test::memberNames(cls->Methods()), (std::vector<std::string>{"Add", "Swap", "Bump"}));
}

TEST(UnitLibraries, SourceUnitFilesAreReadAsTextLines)
{
    UnitFolder units;
    // UTF-8 with its byte-order mark and CR LF line ends.
    std::ofstream(units.dir / "Src.psc", std::ios::binary) << "\xEF\xBB\xBFunit Src;\r\n// \xE4\xB8\xAD\r\nend.\r\n";
    ScriptOwningRegistry r;
    usePascalFiles(r, units);
    ASSERT_NE(r.LoadLibrary(u"Src", false, false), nullptr);
    ASSERT_EQ(r.LoadedScripts().size(), 1u);
    auto *loaded = static_cast<StandInScript *>(r.LoadedScripts()[0]);
    // The byte-order mark and the CR LF endings are gone, the last line end adds no empty line,
    // and the UTF-8 character is decoded into one UTF-16 unit.
    EXPECT_EQ(loaded->compiledSource, (std::vector<UString>{u"unit Src;", u"// \u4e2d", u"end."}));
    EXPECT_EQ(loaded->UnitName(), u"Src");
}

} // namespace
} // namespace tarn
