// Libraries: the process-wide list, loading by name with its resolution order and messages,
// default and explicit libraries, the accessor method, removal, and library files.
#include "host_test_util.h"

#include "engine/runtime/code_assembler.h"
#include "engine/runtime/variant_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarn {
namespace {

using test::CodeAssembler;
using test::messageOf;
using test::TDog;
using test::TestRegistry;
using test::TestScript;

// A library in the shape host libraries take: Init defines members on the library's class.
class TatBytesTestLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatBytesTestLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    // Overrides the name that would otherwise come from the class name, so the registry lists this
    // library as "qrvmTBytes"; the loads below reach it under that name in any letter case.
    static UString LibraryName() { return u"qrvmTBytes"; }
    void Init() override
    {
        // Registers the library's own class and defines members on it, so the accessor method's
        // result class carries Twice. MakeMachineProc binds Twice to this object, so each call
        // reaches the instance that Init ran on.
        TatClass *c = Scripter().DefineClass(ClassType());
        c->DefineMethod(u"Twice", 1, tkInteger, nullptr, MakeMachineProc<TatBytesTestLibrary, &TatBytesTestLibrary::Twice>(this));
        // Defined during Init, so the registry stamps TDog with this library's name as its
        // LibContext; LoadingByNameInAnyCaseGivesOneObject checks that stamp.
        Scripter().DefineClass(TDog::StaticClass()); // a class the library brings along
    }
    // Counts calls so RemovingALibrary can check that removal finalizes the library exactly once.
    void Finalize() override { ++finalized; }
    // Reads input argument 0 as an integer and returns twice its value as a 32-bit integer; the
    // qualified call passes 21 and expects 42.
    void Twice(TatVirtualMachine &m) { m.ReturnOutputArg(Variant(std::int32_t(2 * m.GetInputArgAsInteger(0)))); }
    int finalized = 0;
};

// Loaded into every scripter, like the system library; its name comes from LibraryName.
class TatSystemLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatSystemLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    // "General" is the name the new-scripter checks look up as a default instance and as the
    // internal class's accessor method.
    static UString LibraryName() { return u"General"; }
    void Init() override
    {
        TatClass *c = Scripter().DefineClass(ClassType());
        // Both members carry empty procs and are only looked up by name. Twice also exists in the
        // bytes library, which lets a later default library hide this one.
        c->DefineMethod(u"Twice", 1, tkInteger, nullptr, {});
        c->DefineMethod(u"Length", 1, tkInteger, nullptr, {});
    }
};

// No LibraryName of its own: the class name without its "T".
class TatHexTestLibrary : public TatScripterLibrary {
    TARN_HOST_CLASS(TatHexTestLibrary, TatScripterLibrary)
public:
    using TatScripterLibrary::TatScripterLibrary;
    // Gets its name from LibraryNameFromClassName, which drops only the leading "T":
    // "TatHexTestLibrary" becomes "atHexTestLibrary".
    void Init() override { Scripter().DefineClass(ClassType())->DefineMethod(u"ToHex", 1, tkString, nullptr, {}); }
};

// Runs during static initialization, before any test, and fills the process-wide list. The second
// argument is the ExplicitLoad flag: false makes the system library load into every new registry,
// true leaves the other two until LoadLibrary asks for them.
const bool registered = [] {
    RegisterLibraryClass(LibraryClassOf<TatSystemLibrary>(), false);
    RegisterLibraryClass(LibraryClassOf<TatBytesTestLibrary>(), true);
    RegisterLibraryClass(LibraryClassOf<TatHexTestLibrary>(), true);
    return true;
}();

TEST(Libraries, NamesAndTheProcessWideList)
{
    // Reading the flag here keeps the registering initializer in use, so it runs before the list
    // is inspected.
    ASSERT_TRUE(registered);
    // Only one leading "T" or "t" is removed: "TatFoo" gives "atFoo", "tFoo" gives "Foo", and a
    // name with no leading T stays as it is.
    EXPECT_EQ(TatScripterLibrary::LibraryNameFromClassName(u"TatFoo"), u"atFoo");
    EXPECT_EQ(TatScripterLibrary::LibraryNameFromClassName(u"tFoo"), u"Foo");
    EXPECT_EQ(TatScripterLibrary::LibraryNameFromClassName(u"Foo"), u"Foo");
    EXPECT_EQ(LibraryClassOf<TatHexTestLibrary>()->LibraryName(), u"atHexTestLibrary");
    // The lookup ignores case, so "QRVMTBYTES" finds the entry registered as "qrvmTBytes".
    const TatLibraryListItem *item = LibraryList().FindByLibraryName(u"QRVMTBYTES");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->LibraryClass, LibraryClassOf<TatBytesTestLibrary>());
    EXPECT_TRUE(item->ExplicitLoad);
    EXPECT_EQ(LibraryList().FindByLibraryName(u"Nothing"), nullptr);

    // A separate list, independent of the process-wide one. Removing the hex entry leaves the
    // bytes entry alone at index 0.
    TatLibraryList list;
    list.Add(LibraryClassOf<TatHexTestLibrary>(), true);
    list.Add(LibraryClassOf<TatBytesTestLibrary>(), false);
    list.Remove(LibraryClassOf<TatHexTestLibrary>());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).LibraryClass, LibraryClassOf<TatBytesTestLibrary>());
}

TEST(Libraries, ANewScripterHasTheAutomaticLibraryOnly)
{
    TestRegistry r;
    // Only the library registered with ExplicitLoad false is created for a new registry.
    ASSERT_EQ(r.LibInstances().size(), 1u);
    TatScripterLibrary *general = r.LibInstances()[0];
    EXPECT_EQ(general->ClassType(), TatSystemLibrary::StaticClass());
    EXPECT_NE(r.SystemLibrary(), nullptr);
    // Reachable as plain names (a default instance) and qualified (the accessor method).
    const int instance = r.DefaultInstances().IndexOf(u"general");
    ASSERT_GE(instance, 0);
    EXPECT_EQ(r.DefaultInstances().GetItem(instance)->Instance(), general);
    TatMethod *m = nullptr;
    // Returns the index of the default instance whose class has the method and fills m with it.
    // The uppercase name shows that this search ignores case as well.
    EXPECT_EQ(r.DefaultInstances().FindInstanceByMethodName(u"LENGTH", m), instance);
    // The accessor is a method on the internal class named after the library. It takes no
    // arguments and returns an object of the library's class.
    const TatMethod *accessor = r.InternalClass()->MethodByName(u"General");
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->ArgCount(), 0);
    EXPECT_EQ(accessor->ResultDataType, tkClass);
    EXPECT_EQ(accessor->ResultClass, TatSystemLibrary::StaticClass());
    // Members the library's Init created carry its name. (Its class is registered again at
    // top level when it becomes a default instance, which stamps the class anew.)
    EXPECT_EQ(r.SystemLibrary()->MethodByName(u"Length")->LibContext(), u"General");
    // The internal class's built-in True constant was not defined by a library, so its LibContext
    // is empty.
    EXPECT_TRUE(r.InternalClass()->PropertyByName(u"True")->LibContext().empty());
}

TEST(Libraries, LoadingByNameInAnyCaseGivesOneObject)
{
    TestRegistry r;
    // The third argument makes an unresolved name return nullptr quietly instead of raising (see
    // NamesNothingResolves).
    TatScripterLibrary *a = r.LoadLibrary(u"QRVMTBYTES", true, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ClassType(), TatBytesTestLibrary::StaticClass());
    // A second load under another case and without the default flag returns the same object and
    // creates no new instance.
    EXPECT_EQ(r.LoadLibrary(u"qrvmtbytes", false, false), a);
    EXPECT_EQ(r.LoadLibrary2(u"qrvmTBytes", true), a);
    // Two instances: the automatic General library and this one.
    EXPECT_EQ(r.LibInstances().size(), 2u);
    EXPECT_EQ(r.FindLibraryByClass(TatBytesTestLibrary::StaticClass()), a);
    // Index 0 is the internal instance and 1 is General, so the newly loaded default library is
    // appended at 2.
    EXPECT_EQ(r.DefaultInstances().IndexOf(u"qrvmTBytes"), 2);
    EXPECT_EQ(r.ClassByName(u"TDog")->LibContext(), u"qrvmTBytes");
    // A later library's member hides an earlier one's of the same name.
    TatMethod *m = nullptr;
    // Both General and the bytes library define Twice. The search yields 2, the later library,
    // rather than 1.
    EXPECT_EQ(r.DefaultInstances().FindInstanceByMethodName(u"Twice", m), 2);

    // Not a default library: only the accessor method makes its members reachable.
    TatScripterLibrary *hex = r.LoadLibrary(u"atHexTestLibrary", false, false);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(r.DefaultInstances().IndexOf(u"atHexTestLibrary"), -1);
    // The accessor is found under an uppercase spelling of the library name.
    EXPECT_NE(r.InternalClass()->MethodByName(u"ATHEXTESTLIBRARY"), nullptr);
}

TEST(Libraries, NamesNothingResolves)
{
    TestRegistry r;
    // Quiet mode: an unknown name gives nullptr and raises nothing.
    EXPECT_EQ(r.LoadLibrary(u"Nope", true, true), nullptr);
    // Without quiet mode, the same name raises EatInternalError, and the message quotes the name
    // as it was asked for.
    EXPECT_EQ(messageOf<EatInternalError>([&] { r.LoadLibrary(u"Nope", true, false); }),
              "INTERNAL ERROR\r\nLibrary 'Nope' not found");
    // An empty name also goes through the not-found path, with empty quotes in the message.
    EXPECT_EQ(messageOf<EatInternalError>([&] { r.LoadLibrary2(u"", true); }),
              "INTERNAL ERROR\r\nLibrary '' not found");

    // The host's hook is the last resort; handling a name without a library object is allowed.
    std::vector<std::string> asked;
    TatBytesTestLibrary *custom = nullptr;
    // The hook may set lib, set handled, or do neither. Its name argument is recorded with "
    // default" appended when aDefault is set, so the order and flags of its calls can be compared
    // afterwards.
    r.OnLoadLibrary = [&](TatScripterRegistry &sender, const UString &name, bool aDefault, TatScripterLibrary *&lib,
                          bool &handled) {
        asked.push_back(toUtf8(name) + (aDefault ? " default" : ""));
        if (SameText(name, u"Custom")) {
            // The hook creates the library itself and registers it through AddLibraryInstance,
            // here as a default instance named "Custom".
            custom = new TatBytesTestLibrary(sender);
            sender.AddLibraryInstance(custom, u"Custom", aDefault, true, u"Custom");
            lib = custom;
            handled = true;
        } else if (SameText(name, u"Known")) {
            // Handled without a library object: LoadLibrary then returns nullptr and raises
            // nothing, even though quiet mode is off.
            handled = true;
        }
    };
    EXPECT_EQ(r.LoadLibrary(u"Custom", true, false), custom);
    EXPECT_EQ(r.LoadLibrary(u"Known", false, false), nullptr);
    // Nothing handles "Other"; only the quiet flag keeps this call from raising.
    EXPECT_EQ(r.LoadLibrary(u"Other", false, true), nullptr);
    // A name in the host library list resolves before the hook is asked, so "qrvmTBytes" never
    // shows up in asked.
    EXPECT_EQ(r.LoadLibrary(u"qrvmTBytes", false, true)->ClassType(), TatBytesTestLibrary::StaticClass());
    EXPECT_EQ(asked, (std::vector<std::string>{"Custom default", "Known", "Other"}))
        << "host libraries resolve before the hook";
    // The class name given to AddLibraryInstance is the one FindInstanceByClassName matches.
    EXPECT_EQ(r.DefaultInstances().FindInstanceByClassName(u"Custom")->Instance(), custom);
}

TEST(Libraries, RemovingALibrary)
{
    TestRegistry r;
    // Loaded as a default library, so removal has a default instance, an accessor and a library
    // instance to undo.
    auto *lib = static_cast<TatBytesTestLibrary *>(r.LoadLibrary(u"qrvmTBytes", true, false));
    // Removal calls Finalize and takes out the library instance, the accessor method and the
    // default instance. The object itself stays allocated.
    r.RemoveLibraryInstance(lib, u"qrvmTBytes");
    EXPECT_EQ(lib->finalized, 1);
    EXPECT_EQ(r.LibInstances().size(), 1u);
    EXPECT_EQ(r.InternalClass()->MethodByName(u"qrvmTBytes"), nullptr);
    EXPECT_EQ(r.DefaultInstances().IndexOf(u"qrvmTBytes"), -1);
    EXPECT_EQ(r.FindLibraryByClass(TatBytesTestLibrary::StaticClass()), nullptr);
    delete lib; // removal does not free

    // A library added under no instance name is removed from the default instances as well.
    auto *other = new TatBytesTestLibrary(r);
    r.AddLibraryInstance(other, u"Other", true, false, {});
    // AddLibraryInstance appends, so the new entry is the last default instance.
    ASSERT_EQ(r.DefaultInstances().GetItem(r.DefaultInstances().Count() - 1)->Instance(), other);
    r.RemoveLibraryInstance(other, u"Other");
    for (const auto &o : r.DefaultInstances())
        EXPECT_NE(o->Instance(), other);
    delete other;
}

// Library calls through the machine: the accessor method, then a member of its result.
TEST(Libraries, QualifiedCallThroughTheAccessorMethod)
{
    TestRegistry r;
    // Not a default library, so a script reaches Twice only through the qualified form "accessor,
    // then member".
    r.LoadLibrary(u"qrvmTBytes", false, false);
    TatClass *internal = r.InternalClass();
    TatClass *libClass = r.ClassByName(u"TatBytesTestLibrary");
    TestScript ts(&r);
    CodeAssembler a(ts.script);
    a.Prepare(u"T", 1, 0);
    // The first call invokes the internal class's accessor method. It is referenced through
    // EncodeMemberReference from the method's index, the class index and the mkMethod kind, with
    // names that match those indices.
    TSimplifiedCode &acc = a.Op(inCallProc); // qrvmTBytes
    acc.vInteger = 0;
    acc.vSmallInt = 1;
    acc.vString = u"qrvmTBytes";
    acc.vString2 = internal->Name();
    acc.vSave2() = EncodeMemberReference(internal->MethodByName(u"qrvmTBytes")->Index(), internal->Index(), mkMethod);
    // Pushes the accessor's result, the library object, which the next call uses as its target.
    a.Slot(inPushOutput, 0); // the library object
    // The single argument of Twice; 21 doubled gives the expected 42.
    a.PushInt(21);
    TSimplifiedCode &twice = a.Op(inCallProc); // .Twice(21)
    twice.vInteger = -1;
    twice.vByte = 1;
    twice.vSmallInt = 1;
    twice.vString = u"Twice";
    twice.vString2 = libClass->Name();
    // The member reference must point into the library's registered class, looked up by its class
    // name at 281.
    twice.vSave2() = EncodeMemberReference(libClass->MethodByName(u"Twice")->Index(), libClass->Index(), mkMethod);
    a.Slot(inPushOutput, 0);
    a.Op(inRet);
    a.Finish();
    // ExecuteSubroutine returns the value the code left in output slot 0, described here as its
    // type and value.
    EXPECT_EQ(test::describe(ts.vm().ExecuteSubroutine(u"T")), "Integer:42");
}

// ---- library files ------------------------------------------------------------------------------

struct TempDirs {
    // A unique folder created by mkdtemp from the template, holding subfolders "one" and "two".
    std::filesystem::path root;
    TempDirs()
    {
        char tmpl[] = "/tmp/tarn_libsXXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "one");
        std::filesystem::create_directories(root / "two");
    }
    // Deletes the whole tree, including every file that touch created.
    ~TempDirs() { std::filesystem::remove_all(root); }
    // Creates or truncates the file at a path relative to the root.
    void touch(const char *relative) { std::ofstream(root / relative) << "unit x;"; }
    UString dir(const char *relative) const { return fromUtf8((root / relative).string()); }
    // Normalized lexically, so expected paths compare equal to what FindLibraryFile returns when a
    // search-path entry ends in a slash.
    UString file(const char *relative) const { return fromUtf8((root / relative).lexically_normal().string()); }
};

// Turns on script files, with ".pcu" as the compiled extension, ".psc" as the source extension and
// the given folders as the search path.
TScripterLibraryOptions pascalOptions(std::vector<UString> path)
{
    TScripterLibraryOptions o;
    o.UseScriptFiles = true;
    o.CompiledFileExt = u".pcu";
    o.SourceFileExt = u".psc";
    o.SearchPath = std::move(path);
    return o;
}

TEST(LibraryFiles, SearchOrder)
{
    TempDirs t;
    t.touch("one/Both.pcu");
    t.touch("one/Both.psc");
    t.touch("one/Split.psc");
    t.touch("two/Split.pcu");
    t.touch("two/lower.psc");
    // The entries include a blank one, an empty one and one with a trailing slash; the expected
    // results show that blank entries are skipped and the trailing slash still finds files in
    // "two".
    const auto o = pascalOptions({u"   ", t.dir("one"), u"", t.dir("two") + u"/"});
    EXPECT_EQ(FindLibraryFile(o, u"Both"), t.file("one/Both.pcu")) << "within a folder the compiled file wins";
    EXPECT_EQ(FindLibraryFile(o, u"Split"), t.file("one/Split.psc")) << "an earlier folder wins";
    EXPECT_EQ(FindLibraryFile(o, u"Both.txt"), t.file("one/Both.pcu")) << "the extension is replaced";
    // "LOWER" finds "lower.psc", so the unit name is matched without case.
    EXPECT_EQ(FindLibraryFile(o, u"LOWER"), t.file("two/lower.psc")) << "unit names ignore case";
    // An empty string, not an exception, means no file was found.
    EXPECT_EQ(FindLibraryFile(o, u"Missing"), u"");
    // One line may list several folders.
    EXPECT_EQ(FindLibraryFile(pascalOptions({t.dir("two") + u";" + t.dir("one")}), u"Split"), t.file("two/Split.pcu"));
}

TEST(LibraryFiles, SearchPathLines)
{
    // The macro name is matched without case and expands to ".". The expansion is a relative path,
    // not the absolute current folder.
    EXPECT_EQ(ExpandSearchPathLine(u"$(CURDIR)"), u".");
    EXPECT_EQ(ExpandSearchPathLine(u"$(curdir)/units"), u"./units");
    EXPECT_EQ(ExpandSearchPathLine(u"$(APPDIR)/lib"), ApplicationDir() + u"/lib");
    EXPECT_EQ(ExpandSearchPathLine(u"/opt/units"), u"/opt/units");
    // An unterminated macro is left as written.
    EXPECT_EQ(ExpandSearchPathLine(u"$(CUR"), u"$(CUR");
    // The dot in the folder name "a.b" is not taken as an extension, so the new one is appended.
    EXPECT_EQ(ChangeFileExt(u"a.b/unit", u".psc"), u"a.b/unit.psc");
    EXPECT_EQ(ChangeFileExt(u"unit.txt", u".pcu"), u"unit.pcu");
    // An empty extension strips the old one.
    EXPECT_EQ(ChangeFileExt(u"unit.txt", u""), u"unit");

    // "$(CURDIR)" followed by a subfolder finds files below the current folder.
    TempDirs t;
    t.touch("one/Here.psc");
    const auto cwd = std::filesystem::current_path();
    // The working directory is changed so that "." from $(CURDIR) points at the temporary root. It
    // is restored before the check and before TempDirs' destructor deletes that root.
    std::filesystem::current_path(t.root);
    const UString found = FindLibraryFile(pascalOptions({u"$(CURDIR)/one"}), u"Here");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(found, t.file("one/Here.psc"));
}

// Step order of LoadLibrary with the script hooks a scripter provides.
class ScriptingRegistry : public TestRegistry {
public:
    std::vector<std::string> calls;
    UString scriptUnit;

protected:
    // Records each call and reports the name as resolved only when it equals scriptUnit, ignoring
    // case. It always returns nullptr, so resolving does not depend on a library object.
    TatScripterLibrary *LoadScriptLibrary(const UString &name, bool, bool &resolved) override
    {
        calls.push_back("script " + toUtf8(name));
        resolved = SameText(name, scriptUnit);
        return nullptr;
    }
    // Records only the file's last path component, the requested name and the default flag, so the
    // expectations stay independent of the temporary folder.
    TatScripterLibrary *LoadLibraryFile(const UString &fileName, const UString &name, bool aDefault) override
    {
        calls.push_back("file " + toUtf8(std::filesystem::path(toUtf8(fileName)).filename().u16string()) + " " +
                        toUtf8(name) + (aDefault ? " default" : ""));
        return nullptr;
    }
};

TEST(LibraryFiles, ResolutionOrder)
{
    TempDirs t;
    t.touch("one/Unit1.psc");
    ScriptingRegistry r;
    r.scriptUnit = u"Scripted";
    r.LibOptions = pascalOptions({t.dir("one")});
    bool hooked = false;
    r.OnLoadLibrary = [&](TatScripterRegistry &, const UString &, bool, TatScripterLibrary *&, bool &) { hooked = true; };

    // "scripted" matches scriptUnit in a different case, so the script step resolves it: no file
    // is searched and the hook is not called.
    r.LoadLibrary(u"scripted", false, false);
    // The script step does not resolve this name. The file search then finds "Unit1.psc" in folder
    // one, and LoadLibraryFile receives the name as it was requested, in lowercase.
    r.LoadLibrary(u"unit1", true, false);
    // Even though LoadLibraryFile returned nullptr, the hook was never called: once a file is
    // found, resolution ends there.
    EXPECT_FALSE(hooked);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"script scripted", "script unit1", "file Unit1.psc unit1 default"}));

    // Files are only looked for when script files are on.
    r.calls.clear();
    r.LibOptions.UseScriptFiles = false;
    // With script files off, the file step is skipped, resolution falls through to the hook, and
    // quiet mode turns the unresolved name into nullptr.
    EXPECT_EQ(r.LoadLibrary(u"unit1", true, true), nullptr);
    EXPECT_TRUE(hooked);
    EXPECT_EQ(r.calls, std::vector<std::string>{"script unit1"});

    // Without a scripter behind the registry, a found file fails loudly.
    TestRegistry plain;
    plain.LibOptions = pascalOptions({t.dir("one")});
    // The base registry's LoadLibraryFile raises EatInternalError even with quiet mode on; only
    // the fact that something was raised is checked.
    EXPECT_NE(messageOf<EatInternalError>([&] { plain.LoadLibrary(u"Unit1", false, true); }), "<none>");
}

} // namespace
} // namespace tarn
