// The scripter component: its initial state, the error formats and their events, the
// guards, qualified routine labels, running-state notifications and stored compiled code.
#include "engine/host/scripter.h"
#include "engine/pascal/pascal_script.h"
#include "host_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarn::test {
namespace {

// Converts to std::string, so expectations compare plain strings and print them readably on
// failure.
std::string text(const UString &s) { return toUtf8(s); }

// The process-wide machine class is restored whatever a test does with it.
struct MachineClassGuard {
    // Captured when the guard is built, before the test changes the class. The destructor runs at
    // scope exit even after a failed EXPECT, so later tests see the class that was in force here.
    TatCustomScripter::MachineClass saved = TatCustomScripter::DefaultMachineClass();
    ~MachineClassGuard() { TatCustomScripter::SetDefaultMachineClass(saved); }
};

// A new scripter holds exactly one script, and that script is already current, so SetSourceText
// and Execute work with no setup. The rest checks the default library options, and that built-in
// names compile without the host defining them.
TEST(Scripter, FreshPascalScripterIsReadyWithoutRegistration)
{
    TatPascalScripter s;
    EXPECT_EQ(s.Scripts().Count(), 1);
    EXPECT_EQ(s.CurrentScript(), s.Scripts().GetItem(0));
    EXPECT_EQ(s.LibOptions.SearchPath, (std::vector<UString>{u"$(CURDIR)", u"$(APPDIR)"}));
    EXPECT_EQ(text(s.LibOptions.SourceFileExt), ".psc");
    EXPECT_EQ(text(s.LibOptions.CompiledFileExt), ".pcu");
    EXPECT_FALSE(s.LibOptions.UseScriptFiles);
    EXPECT_TRUE(s.EventSupport());
    EXPECT_EQ(text(s.ProductVersion()), "7.10");

    // True, False and TComponent.Create(nil) need no registration by the host.
    s.SetSourceText(u"begin\r\n  Result := [True, False, TComponent.Create(nil)];\r\nend.");
    // The bracketed list comes back as a Variant array. Element 2 is an object reference, which
    // must be unwrapped through ObjectFromVariant and FromAddress before a C++ cast.
    Variant r = s.Execute();
    ASSERT_TRUE(r.isArray());
    EXPECT_TRUE(r.arrayGet({0}).toBoolean());
    EXPECT_FALSE(r.arrayGet({1}).toBoolean());
    // dynamic_cast gives null if the address is not a TComponent, and the next assertion catches
    // that.
    auto *made = dynamic_cast<TComponent *>(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(r.arrayGet({2}))));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassType(), TComponent::StaticClass());
    // The script created the component with a nil owner, so the test frees it here.
    delete made;
}

// The base class creates scripts that are not Pascal scripts and leaves both file extensions
// empty, whereas the Pascal scripter above sets .psc and .pcu.
TEST(Scripter, PlainScripterMakesPlainScriptsAndNoExtensions)
{
    TatCustomScripter s;
    EXPECT_EQ(dynamic_cast<TatPascalScript *>(s.CurrentScript()), nullptr);
    EXPECT_TRUE(s.LibOptions.SourceFileExt.empty());
    EXPECT_TRUE(s.LibOptions.CompiledFileExt.empty());
}

// Position 2,8 is row then column, both counted from 1. In "  x := ;" the two spaces, x, space,
// ':', '=' and space take columns 1 to 7, so the stray ';' is column 8.
TEST(Scripter, CompileErrorEndsWithSourcePosition)
{
    TatPascalScripter s;
    s.SetSourceText(u"begin\r\n  x := ;\r\nend.");
    try {
        s.Compile();
        FAIL() << "no compile error";
    } catch (const EatCompileError &e) {
        EXPECT_EQ(text(e.message()), "Syntax error.\r\nSource position: 2,8");
    }
}

TEST(Scripter, CompileErrorOfUnitCarriesUnitNameToHandler)
{
    TatPascalScripter s;
    s.CurrentScript()->SetUnitName(u"MyUnit");
    s.SetSourceText(u"begin\r\n  x := ;\r\nend.");
    std::string seen;
    int seenRow = 0, seenCol = 0;
    s.OnCompileError = [&](TatCustomScripter &, UString &msg, int row, int col, bool &) {
        seen = text(msg);
        seenRow = row;
        seenCol = col;
    };
    // The exception adds the unit prefix, a period and the position line. The handler sees only
    // "Unit MyUnit: Syntax error", with the row and column passed as separate arguments.
    EXPECT_EQ(messageOf<EatCompileError>([&] { s.Compile(); }), "Unit MyUnit: Syntax error.\r\nSource position: 2,8");
    EXPECT_EQ(seen, "Unit MyUnit: Syntax error");
    EXPECT_EQ(seenRow, 2);
    EXPECT_EQ(seenCol, 8);
}

TEST(Scripter, HandlersMayRewordOrSilenceErrors)
{
    TatPascalScripter s;
    s.SetSourceText(u"begin\r\n  x := ;\r\nend.");
    // The period and the position line are appended after the handler returns, so a handler that
    // sets "Bad" yields "Bad.\r\nSource position: 2,8".
    s.OnCompileError = [](TatCustomScripter &, UString &msg, int, int, bool &) { msg = u"Bad"; };
    EXPECT_EQ(messageOf<EatCompileError>([&] { s.Compile(); }), "Bad.\r\nSource position: 2,8");
    // Clearing the show flag turns the error into EAbort instead of EatCompileError; the handler
    // below does the same for a runtime error.
    s.OnCompileError = [](TatCustomScripter &, UString &, int, int, bool &show) { show = false; };
    EXPECT_THROW(s.Compile(), EAbort);

    s.SetSourceText(u"begin\r\n  Result := 1 div 0;\r\nend.");
    s.OnRuntimeError = [](TatCustomScripter &, UString &, int, int, bool &show) { show = false; };
    EXPECT_THROW(s.Execute(), EAbort);
}

TEST(Scripter, RuntimeErrorFormatAndPosition)
{
    TatPascalScripter s;
    // Row 3 is "  Result := a div 0;". Counting from 1, the divisor 0 sits at column 19, and both
    // the exception and the handler place the error there.
    s.SetSourceText(u"function F(a);\r\nbegin\r\n  Result := a div 0;\r\nend;\r\nbegin\r\nend.");
    int handlerRow = -1, handlerCol = -1;
    s.OnRuntimeError = [&](TatCustomScripter &, UString &, int row, int col, bool &) {
        handlerRow = row;
        handlerCol = col;
    };
    try {
        s.ExecuteSubroutine(u"F", Variant(std::int32_t(4)));
        FAIL() << "no runtime error";
    } catch (const EatScripterRuntime &e) {
        EXPECT_EQ(e.Row(), 3);
        EXPECT_EQ(e.Col(), 19);
        EXPECT_EQ(handlerRow, 3);
        EXPECT_EQ(handlerCol, 19);
        EXPECT_EQ(e.Script(), s.CurrentScript());
        // Runtime messages wrap the original text between "RUNTIME ERROR" and "Position: row,
        // col". That position has a space after the comma, unlike the compile format "2,8".
        EXPECT_EQ(text(e.message()), "RUNTIME ERROR\r\n" + text(e.OriginalMessage()) + "\r\nPosition: 3, 19");
        EXPECT_NE(text(e.OriginalMessage()).find("Division by zero"), std::string::npos);
    }
}

TEST(Scripter, RuntimeErrorWithoutInstructionIsAtZeroZero)
{
    TatPascalScripter s;
    s.SetSourceText(u"begin\r\nend.");
    try {
        // The lookup failed before any instruction ran, so the position falls back to 0, 0.
        s.ExecuteSubroutine(u"Missing");
        FAIL() << "no runtime error";
    } catch (const EatScripterRuntime &e) {
        EXPECT_EQ(text(e.message()), "RUNTIME ERROR\r\nSubroutine 'Missing' does not exist in script\r\nPosition: 0, 0");
    }
}

TEST(Scripter, CompiledCannotChangeWhileRunning)
{
    TatPascalScripter s;
    std::vector<std::string> refusals;
    Handler touch{[&](TatVirtualMachine &) {
        // Both setters are called from a host method while the script runs. Each must throw
        // EatScripterFatal and leave the run going, which the result 7 and the still-compiled
        // state confirm.
        refusals.push_back(messageOf<EatScripterFatal>([&] { s.SetCompiled(false); }));
        refusals.push_back(messageOf<EatScripterFatal>([&] { s.SetSilentCompiled(false); }));
    }};
    s.DefineMethod(u"Touch", 0, tkNone, nullptr, touch.proc());
    s.SetSourceText(u"begin\r\n  Touch;\r\n  Result := 7;\r\nend.");
    EXPECT_EQ(s.Execute().toInteger(), 7);
    EXPECT_EQ(refusals, (std::vector<std::string>(2, "Cannot change compiled property while script is running.")));
    EXPECT_TRUE(s.Compiled());
    // Once the run has ended, the same call succeeds.
    s.SetCompiled(false);
    EXPECT_FALSE(s.Compiled());
}

TEST(Scripter, Guards)
{
    {
        // The guard sits in its own block, so the default machine class is back in place before
        // the second scripter is constructed.
        MachineClassGuard restore;
        TatCustomScripter::SetDefaultMachineClass({});
        TatPascalScripter s;
        EXPECT_EQ(messageOf<EatInternalError>([&] { s.Execute(); }),
                  "INTERNAL ERROR\r\nVirtual Machine class not specified. Please add unit \"ScripterInit\" to the uses "
                  "clause of your application");
        // Without a machine nothing runs and nothing fails.
        EXPECT_TRUE(s.ExecuteSubroutine(u"X").isEmpty());
    }
    TatPascalScripter s;
    // With no current script, reading the source raises an internal error, while Compile is
    // expected not to throw.
    s.SetCurrentScript(nullptr);
    EXPECT_EQ(messageOf<EatInternalError>([&] { s.SourceCode(); }), "INTERNAL ERROR\r\nDefault script is not available");
    EXPECT_NO_THROW(s.Compile());
}

TEST(Scripter, QualifiedLabelsChooseTheScript)
{
    TatPascalScripter s;
    s.SetSourceText(u"function Who; begin Result := 'first'; end;\r\nbegin end.");
    TatScript *second = &s.Scripts().Add();
    second->SetSourceText(u"function Who; begin Result := 'second'; end;\r\nbegin end.");

    EXPECT_EQ(text(s.ExecuteSubroutine(u"Who").toUString()), "first");
    // A label of the form "[id]Name" runs Name in the script whose ScriptIdentity is id. Here the
    // second script's Who returns "second" even though the first script is current.
    const UString qualified = u"[" + IntToUStr(TatCustomScripter::ScriptIdentity(second)) + u"]Who";
    EXPECT_EQ(text(s.ExecuteSubroutine(qualified).toUString()), "second");
    EXPECT_EQ(s.CurrentScript(), s.Scripts().GetItem(0)); // restored after the run
    // Labels that match no script's identity are expected to return an empty Variant rather than
    // throw.
    EXPECT_TRUE(s.ExecuteSubroutine(u"[0]Who").isEmpty());
    EXPECT_TRUE(s.ExecuteSubroutine(u"[12345]Who").isEmpty());
}

TEST(Scripter, TypedArgumentsReachVarParameters)
{
    TatPascalScripter s;
    s.SetSourceText(u"procedure Grow(var x; by);\r\nbegin\r\n  x := x + by;\r\nend;\r\nbegin end.");
    Variant x(std::int32_t(5));
    // VariantOf lets Grow write back into the host's x, so x := x + by stores 5 + 3 = 8.
    // Integer(3) passes a plain value.
    s.ExecuteSubroutine(u"Grow", {TatVarRec::VariantOf(x), TatVarRec::Integer(3)});
    EXPECT_EQ(x.toInteger(), 8);

    // The machine itself, on a fresh source its run has yet to compile.
    s.SetSourceText(u"procedure Twice(var x);\r\nbegin\r\n  x := x * 2;\r\nend;\r\nbegin end.");
    // The machine's own ExecuteSubroutine is called on a script not yet compiled, so it must
    // compile before running; x goes from 8 to 16.
    TatVirtualMachine &m = *s.Scripts().GetItem(0)->VirtualMachine();
    ASSERT_FALSE(m.Script().Compiled());
    m.ExecuteSubroutine(u"Twice", {TatVarRec::VariantOf(x)});
    EXPECT_EQ(x.toInteger(), 16);
}

// The finally block runs a nested execution that fails too (and is handled by the host):
// the error still in flight is reported where it was raised, not where the nested one was.
TEST(Scripter, ErrorThroughFinallyKeepsItsPositionAcrossANestedFailure)
{
    TatPascalScripter s;
    bool nestedFailed = false;
    Handler callBack{[&](TatVirtualMachine &) {
        try {
            // Bad fails at row 5 ("Result := 1 div 0"). Its finally block runs, and the error
            // reaches this host catch rather than the outer script.
            s.ExecuteSubroutine(u"Bad");
        } catch (const EatScripterRuntime &e) {
            nestedFailed = e.Row() == 5;
        }
    }};
    s.DefineMethod(u"CallBack", 0, tkNone, nullptr, callBack.proc());
    s.SetSourceText(u"function Bad;\r\nbegin\r\n  try\r\n    Result := 0;\r\n    Result := 1 div 0;\r\n"
                    u"  finally\r\n    Result := 2;\r\n  end;\r\nend;\r\n\r\n"
                    u"begin\r\n  try\r\n    Result := 7 div 0;\r\n  finally\r\n    CallBack;\r\n  end;\r\nend.");
    try {
        s.Execute();
        // ADD_FAILURE is used instead of FAIL so that the nestedFailed check below still runs.
        ADD_FAILURE() << "no error";
    } catch (const EatScripterRuntime &e) {
        // Row 13 is "Result := 7 div 0" in the main block. The error raised before the finally
        // block keeps its own row, not Bad's row 5.
        EXPECT_EQ(e.Row(), 13);
        EXPECT_NE(text(e.OriginalMessage()).find("when evaluating instruction OperDiv"), std::string::npos)
            << text(e.OriginalMessage());
    }
    EXPECT_TRUE(nestedFailed);
}

TEST(Scripter, RunningChangedOnlyAtOuterStartAndEnd)
{
    TatPascalScripter s;
    std::vector<bool> states;
    // Records the machine's Running flag at each notification.
    s.OnRunningChanged = [&](TatVirtualMachine &m) { states.push_back(m.Running()); };
    // The host method runs Inner through a nested ExecuteSubroutine and hands its 5 back as
    // CallBack's value, so the main block returns 5 + 1 = 6.
    Handler callBack{[&](TatVirtualMachine &m) { m.ReturnOutputArg(s.ExecuteSubroutine(u"Inner")); }};
    s.DefineMethod(u"CallBack", 0, tkVariant, nullptr, callBack.proc());
    s.SetSourceText(u"function Inner; begin Result := 5; end;\r\nbegin\r\n  Result := CallBack + 1;\r\nend.");
    std::vector<std::string> labels;
    s.OnBeforeExecute = [&](TatVirtualMachine &, const UString &label) { labels.push_back(text(label)); };
    EXPECT_EQ(s.Execute().toInteger(), 6);
    // There are only two notifications: true when the outer run starts and false when it ends. The
    // nested run inside CallBack adds none.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // OnBeforeExecute, by contrast, fires for each run: an empty label for the main block and
    // "Inner" for the nested call.
    EXPECT_EQ(labels, (std::vector<std::string>{"", "Inner"}));
    EXPECT_FALSE(s.Running());
}

TEST(Scripter, StoredCompiledCodeRoundTrip)
{
    TatPascalScripter s;
    s.SetSaveCompiledCode(true);
    s.SetSourceText(u"begin\r\n  Result := 6 * 7;\r\nend.");
    // Nothing is stored until a compile runs with SetSaveCompiledCode switched on.
    EXPECT_FALSE(s.PCodeStored());
    s.Compile();
    EXPECT_TRUE(s.PCodeStored());
    TBytes stored;
    s.WritePCode(stored);
    ASSERT_GT(stored.size(), 4u);
    // The stored form is a 4-byte header followed by the code. The first three header bytes hold
    // the code length, least significant first, so 300 bytes of code would start 0x2C, 0x01, 0x00.
    EXPECT_EQ(stored.size() - 4, std::size_t(stored[0]) | std::size_t(stored[1]) << 8 | std::size_t(stored[2]) << 16);

    TatPascalScripter other;
    other.ReadPCode(stored.data(), stored.size());
    EXPECT_EQ(other.pcode().size(), stored.size() - 4);
    // The second scripter runs the loaded code with no source text set and gets 6 * 7 = 42.
    EXPECT_EQ(other.Execute().toInteger(), 42);

    // A size beyond the data is refused instead of being read past the end.
    TBytes truncated(stored.begin(), stored.end() - 1);
    // Dropping the last byte makes the length in the header exceed the data by one.
    EXPECT_THROW(other.ReadPCode(truncated.data(), truncated.size()), EatInternalError);

    // A new source empties the stored code.
    s.SetSourceText(u"begin end.");
    EXPECT_TRUE(s.pcode().empty());
}

TEST(Scripter, OldStyleRegistrationIsRefused)
{
    TatPascalScripter s;
    // The old registration entry point throws a definition error that points to SetProc.
    EXPECT_EQ(messageOf<EatDefinitionError>([&] { s.AddFunction(u"F", nullptr); }),
              "Definition ERROR\r\nUse SetProc instead");
}

TEST(Scripter, HostVariablesBoundByReferenceSurviveRecompilation)
{
    TatPascalScripter s;
    UString buffer;
    // Each run appends "ab" to this same host string, so three runs leave "ababab".
    s.AddVariable(u"CODE_Buffer", buffer);
    for (int i = 0; i < 3; ++i) {
        s.SetSourceText(u"begin\r\n  CODE_Buffer := CODE_Buffer + 'ab';\r\nend.");
        s.Execute();
    }
    EXPECT_EQ(text(buffer), "ababab");
}

TEST(Scripter, HaltStopsTheRun)
{
    TatPascalScripter s;
    int stops = 0;
    Handler stop{[&](TatVirtualMachine &) {
        ++stops;
        // Halt is called from inside a host method while the loop is running.
        s.Halt();
    }};
    s.DefineMethod(u"Stop", 0, tkNone, nullptr, stop.proc());
    s.SetSourceText(u"var i;\r\nbegin\r\n  i := 0;\r\n  while True do\r\n  begin\r\n    i := i + 1;\r\n    if i = 3 then Stop;\r\n  end;\r\nend.");
    s.Execute();
    // Execute returning at all shows that Halt ended the endless loop. The condition i = 3 holds
    // only once, so exactly one call to Stop is expected.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(s.Running());
    // The halt ends with the run: the next one starts normally.
    s.SetSourceText(u"begin\r\n  Result := 9;\r\nend.");
    EXPECT_EQ(s.Execute().toInteger(), 9);
}

TEST(Scripter, UnknownElementHandlerCanSupplyTheName)
{
    TatPascalScripter s;
    std::vector<std::string> asked;
    s.OnUnknownElement = [&](TatCustomScripter &sender, TElementContext &e) {
        asked.push_back(text(e.ElementName));
        // Only Answer is supplied. The handler adds the constant and sets RepeatChecking, so the
        // compiler looks the name up again and now finds 42.
        if (SameText(e.ElementName, u"Answer")) {
            sender.AddConstant(u"Answer", Variant(std::int32_t(42)));
            e.RepeatChecking = true;
        }
    };
    s.SetSourceText(u"begin\r\n  Result := Answer + 1;\r\nend.");
    EXPECT_EQ(s.Execute().toInteger(), 43);
    // The handler was asked once, so the repeated lookup resolved the name without raising another
    // unknown-element event.
    EXPECT_EQ(asked, (std::vector<std::string>{"Answer"}));
}

// A library script "MathUnit" with Twice(x), and a main script using it for Twice(21).
const char16_t kTwiceSource[] = u"function Twice(x);\r\nbegin\r\n  Result := x * 2;\r\nend;\r\nbegin end.";
// Returns the library script so a caller can unregister it. The main script's Twice(21) gives 42
// only while MathUnit is registered.
TatScript &useMathUnit(TatPascalScripter &s)
{
    TatScript &lib = s.Scripts().Add();
    lib.SetSourceText(kTwiceSource);
    lib.SelfRegisterAsLibrary(u"MathUnit");
    s.SetSourceText(u"uses MathUnit;\r\nbegin\r\n  Result := Twice(21);\r\nend.");
    return lib;
}

TEST(Scripter, RemovingAScriptLibraryRecompilesItsUsers)
{
    TatPascalScripter s;
    TatScript &lib = useMathUnit(s);
    EXPECT_EQ(s.Execute().toInteger(), 42);
    ASSERT_TRUE(s.Compiled());

    // Unregistering marks the current script, which uses the library, as uncompiled, but leaves
    // the library's own compiled code in place.
    lib.SelfUnregisterAsLibrary(s, u"MathUnit");
    // The user's code named members of the removed library: it must not run as it is.
    EXPECT_FALSE(s.Compiled());
    EXPECT_TRUE(lib.Compiled());
}

TEST(Scripter, ScriptsForgetALibraryScripterThatGoesAway)
{
    TatPascalScripter owner;
    owner.SetSourceText(kTwiceSource);
    TatScript &script = *owner.CurrentScript();
    const TatScripterLink *gone = nullptr;
    {
        // This scripter is scoped so it is destroyed while owner and its script live on.
        TatPascalScripter user;
        script.SelfRegisterAsLibrary(user, u"Shared");
        ASSERT_TRUE(script.IsRegisteredAsLibrary(user));
        user.SetSourceText(u"begin\r\n  Result := Twice(4);\r\nend.");
        EXPECT_EQ(user.Execute().toInteger(), 8);
        gone = &user;
    }
    // Only the address is compared: the script holds no registration with it any more, so
    // clearing it below does not call into the destroyed scripter.
    EXPECT_FALSE(script.IsRegisteredAsLibrary(*gone));
    owner.SetSourceText(u"begin\r\n  Result := 1;\r\nend.");
    EXPECT_EQ(owner.Execute().toInteger(), 1);
}

TEST(Scripter, UsesFindsALibraryAForeignScriptRegisteredHere)
{
    TatPascalScripter owner;
    owner.SetSourceText(kTwiceSource);
    TatPascalScripter user;
    // The owner's script is registered under "Shared" in a different scripter.
    owner.CurrentScript()->SelfRegisterAsLibrary(user, u"Shared");
    const size_t libraries = user.LibInstances().size();
    // The unit is named in lower case yet still found. Its routine is reachable both qualified and
    // plain: Shared.Twice(4) + Twice(1) = 8 + 2 = 10.
    user.SetSourceText(u"uses shared;\r\nbegin\r\n  Result := Shared.Twice(4) + Twice(1);\r\nend.");
    EXPECT_EQ(user.Execute().toInteger(), 10);
    EXPECT_EQ(user.LibInstances().size(), libraries) << "the registered library, not a second one";
}

TEST(Scripter, CompiledCodeKeepsItsUsedUnits)
{
    TatPascalScripter s;
    useMathUnit(s);
    s.Compile();
    const TatUsedUnits &compiled = s.CurrentScript()->UsedUnitList();
    ASSERT_EQ(compiled.Count(), 1);
    EXPECT_EQ(text(compiled[0].UnitName), "MathUnit");
    EXPECT_TRUE(compiled[0].IsDefault);
    // In "uses MathUnit;" the letters u, s, e, s and the space take positions 1 to 5, so the unit
    // name starts at 6.
    EXPECT_EQ(compiled[0].DeclSourcePos, 6); // 1-based, like compile-time positions
    TBytes code;
    s.SaveCodeToStream(code);

    s.SetSourceText(u"begin end.");
    // Loading the saved code over a new source brings the used-unit list back with it, and the run
    // gives 42 again.
    s.LoadCodeFromStream(code);
    const TatUsedUnits &loaded = s.CurrentScript()->UsedUnitList();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(text(loaded[0].UnitName), "MathUnit");
    EXPECT_TRUE(loaded[0].IsDefault);
    EXPECT_EQ(loaded[0].DeclSourcePos, 6);
    EXPECT_EQ(s.Execute().toInteger(), 42);
}

TEST(Scripter, ObjectsAddedToOneScriptStayWithIt)
{
    TatPascalScripter s;
    TComponent thing;
    TatScript &first = *s.CurrentScript();
    TatScript &second = s.Scripts().Add();
    // ScriptAddObject puts Thing on the first script's internal instance only.
    s.ScriptAddObject(first, u"Thing", &thing);
    // rfind with position 0 tests only for a prefix: the instance's class name must begin with
    // "TatInternalObject". The next line checks that each script gets its own class.
    EXPECT_EQ(s.ScriptIntInstance(first)->atClass()->Name().rfind(u"TatInternalObject", 0), 0u);
    EXPECT_NE(s.ScriptIntInstance(first)->atClass(), s.ScriptIntInstance(second)->atClass());

    first.SetSourceText(u"begin\r\n  Result := Thing;\r\nend.");
    EXPECT_EQ(TatVirtualMachine::ObjectFromVariant(s.Execute()), static_cast<void *>(&thing));

    second.SetSourceText(u"begin\r\n  Result := Thing;\r\nend.");
    // The second script's instance has no Thing, so naming it there is a compile error.
    EXPECT_THROW(second.Compile(), EatCompileError);

    // A default instance of one script: its members are plain names there.
    TComponent other;
    // ScriptUsesObject adds a default instance to the second script, raising its count from 1 to
    // 2. Unusing it by the returned class's name brings the count back to 1.
    TatClass *cls = s.ScriptUsesObject(second, &other, u"Other");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(s.ScriptDefInstances(second).Count(), 2);
    s.ScriptUnuseObject(second, cls->Name());
    EXPECT_EQ(s.ScriptDefInstances(second).Count(), 1);

    // Once removed, Thing is unknown to the first script as well.
    s.ScriptRemoveObject(first, u"Thing");
    first.SetSourceText(u"begin\r\n  Result := Thing;\r\nend.");
    EXPECT_THROW(first.Compile(), EatCompileError);
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

// ---- the same text again keeps the compiled code -------------------------------------------------

const char16_t kGlobalsSource[] = u"var g;\r\nbegin\r\n  Result := [g, 5];\r\n  g := 1;\r\nend.";

TEST(ScripterCodeReuse, SameTextKeepsTheCodeAndStartsTheGlobalsAnew)
{
    TatPascalScripter s;
    s.SetSourceText(kGlobalsSource);
    // On the first run g is still unassigned, so element 0 is Null; the run then sets g to 1.
    EXPECT_TRUE(s.Execute().arrayGet({0}).isNull());
    // The baseline count, taken after the first run and compared at the end of the test.
    const std::uint64_t compiled = s.CurrentScript()->CompileCount();
    // Without a new assignment the globals keep their values, as before.
    EXPECT_EQ(s.Execute().arrayGet({0}).toInteger(), 1);
    // The same text, also with other line ends, is not compiled again, yet runs as if it were.
    for (const UString &same : {UString(kGlobalsSource), UString(kGlobalsSource) + u"\r\n",
                                UString(u"var g;\nbegin\n  Result := [g, 5];\n  g := 1;\nend.")}) {
        // The three texts are identical, end with an extra CR LF, or use LF line ends. Each must
        // stay compiled, yet start g as Null again.
        s.SetSourceText(same);
        EXPECT_TRUE(s.Compiled());
        const Variant r = s.Execute();
        EXPECT_TRUE(r.arrayGet({0}).isNull()) << "globals were not put back";
        EXPECT_EQ(r.arrayGet({1}).toInteger(), 5);
    }
    // Setting the same program as a list of lines also reuses the code, so no compile has happened
    // since the first run.
    s.SetSourceCode({u"var g;", u"begin", u"  Result := [g, 5];", u"  g := 1;", u"end."});
    EXPECT_TRUE(s.Execute().arrayGet({0}).isNull());
    EXPECT_EQ(s.CurrentScript()->CompileCount(), compiled);
}

TEST(ScripterCodeReuse, WhatTheCompilerReadsMakesItCompileAgain)
{
    struct Case {
        const char *what;
        std::function<void(TatPascalScripter &)> change;
    };
    // Each case changes one thing the compiler reads and then sets the same text again; the next
    // run must compile exactly once more. In the first case, a different text that was set but
    // never run still makes the original compile when set back.
    const Case cases[] = {
        {"other text", [](TatPascalScripter &s) { s.SetSourceText(u"begin\r\n  Result := Extra;\r\nend. "); }},
        {"a new constant", [](TatPascalScripter &s) { s.AddConstant(u"Unrelated", Variant(std::int32_t(1))); }},
        {"short Boolean evaluation", [](TatPascalScripter &s) { s.SetShortBooleanEval(!s.ShortBooleanEval()); }},
        {"library search path", [](TatPascalScripter &s) { s.LibOptions.SearchPath.push_back(u"/tmp"); }},
        {"unknown-element handler", [](TatPascalScripter &s) { s.OnUnknownElement = [](auto &, auto &) {}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scripter for each case, so one change cannot hide another.
        TatPascalScripter s;
        s.AddConstant(u"Extra", Variant(std::int32_t(1)));
        const UString source = u"begin\r\n  Result := Extra;\r\nend.";
        s.SetSourceText(source);
        s.Execute();
        const std::uint64_t compiled = s.CurrentScript()->CompileCount();
        c.change(s);
        s.SetSourceText(source);
        s.Execute();
        EXPECT_EQ(s.CurrentScript()->CompileCount(), compiled + 1);
    }

    // The redefined constant is what the script now reads.
    TatPascalScripter s;
    s.AddConstant(u"Extra", Variant(std::int32_t(1)));
    s.SetSourceText(u"begin\r\n  Result := Extra;\r\nend.");
    EXPECT_EQ(s.Execute().toInteger(), 1);
    // With Extra redefined to 7, the same text now returns 7 instead of the 1 read before.
    s.AddConstant(u"Extra", Variant(std::int32_t(7)));
    s.SetSourceText(u"begin\r\n  Result := Extra;\r\nend.");
    EXPECT_EQ(s.Execute().toInteger(), 7);
    // An option the compiler checks: the same text is now an error.
    s.SetSourceText(u"begin\r\n  Other := 1;\r\nend.");
    // Without the option the undeclared Other runs without error. With SetOptionExplicit on, the
    // identical text fails to compile, so the earlier code was not reused.
    s.Execute();
    s.SetOptionExplicit(true);
    s.SetSourceText(u"begin\r\n  Other := 1;\r\nend.");
    EXPECT_THROW(s.Execute(), EatCompileError);
}

// Registry constants are pushed without calling their getter: still the value they hold
// when the instruction runs, also after the host redefines one under compiled code.
TEST(ScripterConstants, ReadAtEveryRun)
{
    TatPascalScripter s;
    s.AddConstant(u"Limit", Variant(std::int32_t(1)));
    s.SetSourceText(u"var a, i;\r\nbegin\r\n  a := [0, 0];\r\n  for i := 0 to 1 do a[i] := True;\r\n"
                    u"  Result := [a[0], a[1], False, Limit];\r\nend.");
    // Element 0 still has the varBoolean type after being stored through a[i] and copied into the
    // result array.
    Variant r = s.Execute();
    EXPECT_EQ(r.arrayGet({0}).type(), varBoolean);
    EXPECT_TRUE(r.arrayGet({0}).toBoolean() && r.arrayGet({1}).toBoolean());
    EXPECT_FALSE(r.arrayGet({2}).toBoolean());
    EXPECT_EQ(r.arrayGet({3}).toInteger(), 1);
    // Limit changes type, from integer to string, and no new source is set; the next run returns
    // "two".
    s.AddConstant(u"Limit", Variant(UString(u"two")));
    EXPECT_EQ(text(s.Execute().arrayGet({3}).toUString()), "two");
}

TEST(ScripterCodeReuse, FailedCompilationsAreNeverKept)
{
    TatPascalScripter s;
    // The same bad text twice: each attempt must compile and fail with the same message.
    for (int i = 0; i < 2; ++i) {
        s.SetSourceText(u"begin\r\n  x := ;\r\nend.");
        try {
            s.Execute();
            FAIL() << "no compile error";
        } catch (const EatCompileError &e) {
            EXPECT_EQ(text(e.message()), "Syntax error.\r\nSource position: 2,8");
        }
    }
    // Two runs give two compiles, so a failed compile leaves nothing for identical text to reuse.
    EXPECT_EQ(s.CurrentScript()->CompileCount(), 2u);
}

} // namespace
} // namespace tarn::test
