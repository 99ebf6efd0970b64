// The libraries as scripts use them: Pascal snippets compiled and run by a scripter that has
// the program's libraries, with the text of the result (or of the runtime error) compared.
#include "engine/host/scripter.h"
#include "engine/runtime/code_assembler.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/variant_test_util.h"
#include "codec/hex_codec.h"
#include "scripting/libs/format_settings.h"
#include "scripting/libs/plot_sink.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/program_libraries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace tarn {
namespace {

// Records what the plotting routines hand over, as "series=value" and "clear[:series]".
struct RecordingPlotSink : TPlotSink {
    // Holds one entry per Plot or Plot_Clear, in call order. Only Plot also adds to times, so
    // times lines up with the Plot entries and not with calls.
    std::vector<std::string> calls;
    std::vector<std::int64_t> times;
    void Plot(const UString &series, double value, std::int64_t msecs) override
    {
        // std::to_string writes a double with six decimals, so Plot('t', 23.5) is recorded as
        // "t=23.500000".
        calls.push_back(toUtf8(series) + "=" + std::to_string(value));
        times.push_back(msecs);
    }
    void Plot_Clear() override { calls.push_back("clear"); }
    void Plot_Clear(const UString &series) override { calls.push_back("clear:" + toUtf8(series)); }
};

// Host whose log collects every To_Log line. Its port send always reports failure, so
// SendData_TO_COMport_byScript gives False in the scripts.
struct LogHost : TProgramHost {
    std::vector<UString> log;
    void To_Log(const UString &line) override { log.push_back(line); }
    bool SendData_TO_COMport(const TBytes &) override { return false; } // no port
};

class LibraryScripts : public ::testing::Test {
protected:
    // Saves each global (machine class, format settings, G_BCount) before replacing it, so
    // TearDown can put it back. The libraries are registered before the scripter is made and loads
    // them by name.
    void SetUp() override
    {
        RegisterScriptingLibraries();
        savedMachine = TatCustomScripter::DefaultMachineClass();
        TatCustomScripter::SetDefaultMachineClass(test::testMachineFactory());
        savedSettings = CurrentFormatSettings();
        // Classic settings fix the text forms of dates and numbers that the expected strings rely
        // on.
        SetCurrentFormatSettings(FormatSettings::Classic());
        savedBCount = G_BCount;
        // The ProgramLibraries case assigns 65544 and expects 8 back, which is 65544 modulo 65536,
        // the range of the 16-bit saved copy.
        G_BCount = 16;
        // The host is a fixture member, so it outlives every script run; TearDown clears the
        // pointer before the member goes away.
        SetProgramHost(&host);
        scripter = std::make_unique<TatPascalScripter>();
        // One case also reaches a routine of this library through its name, as
        // uHEXFunction.ToHexStr_ANSI.
        scripter->LoadLibrary(u"qrvmTBytes", true, false);
        scripter->LoadLibrary(u"uHEXFunction", true, false);
        scripter->LoadLibrary(u"uPlotFunction", true, false);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. The plot sink is cleared for every test because the plot
        // test points it at a local object.
        scripter.reset();
        SetProgramHost(nullptr);
        SetPlotSink(nullptr);
        G_BCount = savedBCount;
        SetCurrentFormatSettings(savedSettings);
        TatCustomScripter::SetDefaultMachineClass(savedMachine);
    }

    // Runs the program text; the value of Result, or "!" and the runtime error's message.
    std::string run(const UString &program)
    {
        // Gives "Type:value" for the result, "!" plus the message for a runtime error, or "compile
        // error: " plus the message.
        scripter->SetSourceText(program);
        try {
            return test::describe(scripter->Execute());
        } catch (const EatScripterRuntime &e) {
            // Only runtime errors update the row, so after a successful run it keeps the value of
            // an earlier failure.
            lastErrorRow = e.Row();
            // The routine's message, without the machine's decoration.
            const std::string msg = toUtf8(e.OriginalMessage());
            // If the marker text is missing, find gives npos and substr keeps the whole message.
            // For example, "'x' is not a valid integer value when evaluating instruction ..."
            // becomes "'x' is not a valid integer value".
            return "!" + msg.substr(0, msg.find(" when evaluating instruction"));
        } catch (const EatCompileError &e) {
            return "compile error: " + toUtf8(e.message());
        }
    }
    // A statement list (with optional declarations before it) as the main block.
    std::string body(const UString &decls, const UString &statements)
    {
        // With CRLF breaks, the declarations take row 1 and begin takes row 2. Single-line
        // declarations therefore put the statements on row 3, which is the line the error tests
        // expect.
        return run(decls + u"\r\nbegin\r\n" + statements + u"\r\nend.");
    }

    struct Case {
        const char16_t *decls;
        const char16_t *statements;
        const char *expected;
    };
    // Every case runs on the same scripter with its own source text. EXPECT_EQ lets later cases
    // run after a failure, and the trace names the failing statements.
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(toUtf8(c.statements));
            EXPECT_EQ(body(c.decls, c.statements), c.expected);
        }
    }

    int lastErrorRow = 0;
    LogHost host;
    std::unique_ptr<TatPascalScripter> scripter;
    TatCustomScripter::MachineClass savedMachine;
    FormatSettings savedSettings;
    std::uint16_t savedBCount = 16;
};

// The type prefix shows what each routine returns. Length and Pos give Integer, while Inc and
// arithmetic on an untyped var give Int64. Round rounds halves to even (2.5→2, 3.5→4). UpperCase
// leaves ä unchanged, while AnsiUpperCase converts it.
TEST_F(LibraryScripts, SystemRoutines)
{
    check({
        {u"", u"Result := Copy('abcdef', 3, 100);", "UnicodeString:cdef"},
        {u"", u"Result := Copy('abc', 5, 1);", "UnicodeString:"},
        {u"", u"Result := Pos('x', 'abc');", "Integer:0"},
        {u"var S;", u"S := 'abcd'; Delete(S, 2, 2); Result := S;", "UnicodeString:ad"},
        {u"var S;", u"S := 'ad'; Insert('XY', S, 2); Result := S;", "UnicodeString:aXYd"},
        {u"", u"Result := IntToHex(255, 4) + ' ' + IntToHex(-1, 2);", "UnicodeString:00FF FFFFFFFF"},
        {u"", u"Result := IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Trunc(-2.7));",
         "UnicodeString:24-2"},
        {u"", u"Result := UpperCase('\u00e4') + AnsiUpperCase('\u00e4');", "UnicodeString:\u00e4\u00c4"},
        {u"", u"Result := Format('%d-%s', [5, 'x']);", "UnicodeString:5-x"},
        {u"", u"Result := Format('%d', 5);", "!Format function expects second argument as a variant vector"},
        {u"", u"Result := DayOfWeek(EncodeDate(2000, 1, 1));", "Integer:7"},
        {u"", u"Result := IntToStr(Ord('')) + ',' + IntToStr(Ord('A')) + ',' + Chr(65);", "UnicodeString:0,65,A"},
        {u"var I;", u"I := 5; Inc(I); Result := I;", "Int64:6"},
        {u"var Y, M, D;", u"DecodeDate(EncodeDate(2024, 2, 29), Y, M, D); Result := Y * 10000 + M * 100 + D;",
         "Int64:20240229"},
        {u"", u"Result := Length(12345);", "Integer:5"},
        {u"var U;", u"Result := UpperCase(U);", "!Could not convert variant of type (Null) into type (UnicodeString)"},
        {u"", u"Result := StrToInt('12a');", "!'12a' is not a valid integer value"},
        {u"", u"Result := FormatDateTime('yyyy-mm-dd', EncodeDate(2001, 2, 3));", "UnicodeString:2001-02-03"},
        {u"", u"try Raise('boom'); except Result := LastExceptionMessage; end;", "UnicodeString:boom"},
        {u"", u"Result := General.Copy('abc', 2, 1) + General.UpperCase('b');", "UnicodeString:bB"},
        {u"var S;", u"S := 'old'; if InputQuery('Cap', 'Prompt', S) then Result := '[' + S + ']';", "UnicodeString:[]"},
        {u"var O;", u"O := TObject.Create; Result := Assigned(O); O.Free;", "Boolean:True"},
        {u"", u"Result := CreateOleObject('Word.Application');",
         "!CreateOleObject('Word.Application'): automation (OLE) objects are not available on this platform"},
    });
}

// In this program text, begin is row 1 and StrToInt is on row 3. In the check case, body also
// places the statements on row 3, so LastExceptionLine gives 3.
TEST_F(LibraryScripts, FailuresAreRuntimeErrorsAtTheCallingLine)
{
    EXPECT_EQ(run(u"begin\r\n  Result := 1;\r\n  Result := StrToInt('x');\r\nend."),
              "!'x' is not a valid integer value");
    EXPECT_EQ(lastErrorRow, 3);
    // The script can catch them, and the exception information describes them.
    check({
        {u"", u"try StrToInt('x'); except Result := LastExceptionMessage + '@' + IntToStr(LastExceptionLine); end;",
         "UnicodeString:'x' is not a valid integer value@3"},
    });
}

// The interpreted text sees the caller's variables and Result. In F(41), Result becomes 42 and G
// becomes 41, giving 83. In 'S := ;', column 6 is the semicolon.
TEST_F(LibraryScripts, InterpretRunsTextAgainstTheCallingRoutine)
{
    check({
        {u"var S;", u"S := 4; Interpret('S := S * 10;'); Result := S;", "Int64:40"},
        // The text's own variables lie above the call's argument.
        {u"var S;", u"S := 3; Interpret('var T; begin T := S + 1; S := T * T; end'); Result := S;", "Int64:16"},
        {u"var G;\r\nfunction F(X);\r\nbegin\r\n  Interpret('Result := X + 1; G := X;');\r\nend;",
         u"Result := F(41) + G;", "Int64:83"},
        {u"var S;", u"Interpret('S := ;');", "!Syntax error.\r\nSource position: 1,6"},
        {u"", u"Interpret('Raise(''inner'');');", "!inner"},
    });
}

// Each Interpret call makes a script of its own for the text; the registry must not keep
// something of every one of them, or a reply script that interprets text grows for ever.
TEST_F(LibraryScripts, InterpretLeavesTheRegistryAsItWas)
{
    // Runs the loop in a fresh program and returns the class count. Equal counts after 1 and 200
    // calls show that no call leaves a class behind, and a script count of 1 shows the interpreted
    // scripts are gone.
    auto classesAfter = [&](int calls) {
        EXPECT_EQ(run(u"var S, I;\r\nbegin S := 0; for I := 1 to " + IntToUStr(calls) +
                      u" do Interpret('S := S + 1;'); Result := S; end."),
                  "Int64:" + std::to_string(calls));
        return scripter->Classes().Count();
    };
    const int once = classesAfter(1);
    EXPECT_EQ(classesAfter(200), once);
    EXPECT_EQ(scripter->Scripts().Count(), 1);
}

// A byte array only converts to text through StringOf, so Length on it fails, while BytesLength
// counts its bytes.
TEST_F(LibraryScripts, ByteArraysCannotPassAsText)
{
    check({
        {u"", u"Result := Length(BytesOf('ab'));",
         "!Could not convert variant of type (Array Byte) into type (UnicodeString)"},
        {u"", u"Result := BytesLength(BytesOf('ab'));", "Integer:2"},
    });
}

TEST_F(LibraryScripts, TextFileReadLnAtTheEnd)
{
    // The process id in the directory name keeps concurrent runs of the test from sharing the
    // file.
    const auto dir = std::filesystem::temp_directory_path() / ("tarn_libscripts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const UString path = fromUtf8((dir / "f.txt").string());
    const UString decls = u"var F, A, B, E;";
    // The file holds one line, so the second ReadLn reads past it and yields empty text, and EOF
    // is True.
    const UString stmts = u"AssignFile(F, '" + path +
                          u"'); Rewrite(F); WriteLn(F, 'one'); CloseFile(F);\r\n"
                          u"Reset(F); A := ReadLn(F); B := ReadLn(F); E := EOF(F); CloseFile(F); F.Free;\r\n"
                          u"Result := A + '|' + B + '|' + VarToStr(E);";
    EXPECT_EQ(body(decls, stmts), "UnicodeString:one||True");
    std::filesystem::remove_all(dir);
}

// widebytesof gives two bytes per character, so 'AB' has length 4. ToHex_BYTE puts the separator
// after every byte, the last one included. SetLength keeps the leading bytes when shrinking and
// zero-fills when growing.
TEST_F(LibraryScripts, ProgramLibraries)
{
    check({
        {u"", u"Result := StringOf(BytesOf('AB'));", "UnicodeString:AB"},
        {u"", u"Result := WideStringof(widebytesof('AB'));", "UnicodeString:AB"},
        {u"", u"Result := BytesLength(widebytesof('AB'));", "Integer:4"},
        {u"", u"Result := BytesLength('abc');", "!Invalid argument"},
        {u"var R;", u"SetLength(R, 3); Result := ToHex_BYTE(R);", "UnicodeString:00 00 00 "},
        {u"var R;", u"R := strToHEXByte('0A0B0C'); SetLength(R, 1); Result := ToHex_BYTE(R);", "UnicodeString:0A "},
        {u"var R;", u"SetLength(R, 2); SetLength(R, 0); Result := BytesLength(R);", "Integer:0"},
        {u"", u"Result := ToHex_BYTE(strToHEXByte('0102'), 4, '-');", "UnicodeString:01-02-"},
        {u"", u"G_BCount := 65544; Result := G_BCount;", "Integer:8"},
        {u"", u"Result := uHEXFunction.ToHexStr_ANSI('A');", "UnicodeString:41 "},
        {u"", u"Result := SendData_TO_COMport_byScript(strToHEXByte('01'));", "Boolean:False"},
    });
    // The number passed to To_Log reaches the host as the text "123".
    host.log.clear();
    body(u"", u"To_Log(123);");
    EXPECT_EQ(host.log, std::vector<UString>{u"123"});
}

TEST_F(LibraryScripts, PlotRoutinesFeedThePlotSink)
{
    // The sink is local to this test; TearDown clears the pointer afterwards.
    RecordingPlotSink sink;
    SetPlotSink(&sink);
    using namespace std::chrono;
    // Epoch milliseconds from before and after the run bound the time each point may carry.
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Numbers of every kind and numeric text follow the variant rules; the series is text.
    EXPECT_EQ(body(u"var B;", u"SetLength(B, 1); B[0] := $FE;\r\n"
                              u"Plot('t', 23.5); Plot('t', -4); Plot(7, B[0]); Plot('s', '1.25'); Plot('b', True);\r\n"
                              u"Plot_Clear('t'); Plot_Clear;"),
              "Null");
    const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // $FE becomes 254, True becomes -1, a numeric series 7 becomes the text "7", and '1.25' is
    // parsed. Plot_Clear without an argument is recorded as a bare "clear". The run gives "Null"
    // because Result is never set.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"t=23.500000", "t=-4.000000", "7=254.000000", "s=1.250000",
                                                    "b=-1.000000", "clear:t", "clear"}));
    // Each point carries the time of its call.
    ASSERT_EQ(sink.times.size(), 5u);
    for (std::int64_t t : sink.times) {
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
    }

    // A value that is not a number is the usual runtime error at the calling line, and
    // nothing is plotted.
    sink.calls.clear();
    check({
        {u"", u"Plot('t', 'abc');", "!Could not convert variant of type (UnicodeString) into type (Double)"},
        {u"var U;", u"Plot('t', U);", "!Could not convert variant of type (Null) into type (Double)"},
        {u"var B;", u"SetLength(B, 2); Plot('t', B);", "!Could not convert variant of type (Array Byte) into type (Double)"},
        // An infinity would spoil the value axis for good.
        {u"var X;", u"X := 1e308; Plot('t', X * 10.0);", "!Invalid floating point operation"},
        {u"", u"Plot('t', Unassigned);", "!Could not convert variant of type (Empty) into type (Double)"},
    });
    EXPECT_TRUE(sink.calls.empty());
    // The first Plot on row 2 succeeds before row 3 fails, so exactly that one point reaches the
    // sink.
    EXPECT_EQ(run(u"begin\r\n  Plot('a', 1);\r\n  Plot('a', 'x');\r\nend."),
              "!Could not convert variant of type (UnicodeString) into type (Double)");
    EXPECT_EQ(lastErrorRow, 3);
    EXPECT_EQ(sink.calls, std::vector<std::string>{"a=1.000000"});

    // Without a sink (no window, no runner) the routines still check their value.
    SetPlotSink(nullptr);
    // With no sink, valid calls still run to the end and return Null, while a bad value still
    // fails.
    EXPECT_EQ(body(u"", u"Plot('a', 1); Plot_Clear('a'); Plot_Clear;"), "Null");
    EXPECT_EQ(body(u"", u"Plot('a', 'x');"), "!Could not convert variant of type (UnicodeString) into type (Double)");
}

} // namespace
} // namespace tarn
