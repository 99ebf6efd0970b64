// The libraries' routines called through the machine as compiled scripts call them: argument
// conversions, by-reference write-back, failures as runtime errors, the machine's dialogs,
// text files, root-class methods and the program host.
#include "library_harness.h"

#include "codec/hex_codec.h"
#include "engine/host/engine_objects.h"
#include "scripting/libs/format_settings.h"
#include "scripting/libs/program_host.h"
#include "scripting/libs/system_library.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarn {
namespace {

using test::Arg;
using test::bytes;
using test::LibCall;
using test::LibRegistry;

// Wraps the items as a variant vector. Format takes its arguments in this form, and a case below
// shows that a plain integer there is refused.
Variant vector(std::vector<Variant> items) { return Variant::createVector(std::move(items)); }

// One table row: the library's default instance, the routine, its arguments and the expected
// description, where "!" marks a raised message. resultArg -1 compares the output slot; otherwise
// it compares the named argument's value after the call.
struct Case {
    const char16_t *library;
    const char16_t *name;
    std::vector<Arg> args;
    const char *expected;
    int resultArg = -1;
};

// Each case builds a fresh script and machine inside LibCall, so cases share no machine state. The
// trace marks by-reference arguments with "&" so that a failing row can be found in the output.
void runCases(LibCall &lc, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        std::string trace = toUtf8(c.name) + "(";
        for (const Arg &a : c.args)
            trace += test::describe(a.value) + (a.byRef ? "&" : "") + ",";
        SCOPED_TRACE(trace + ")");
        EXPECT_EQ(lc.call(c.library, c.name, c.args, c.resultArg), c.expected);
    }
}

// Saves and restores the process-wide state the routines read or change: format settings, G_BCount
// and the program host. This keeps one test's changes out of the next.
class LibraryCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings = CurrentFormatSettings();
        // The expected texts, such as "1,234.50" and "2000/1/1", are written for the Classic
        // settings.
        SetCurrentFormatSettings(FormatSettings::Classic());
        savedBCount = G_BCount;
    }
    void TearDown() override
    {
        SetCurrentFormatSettings(savedSettings);
        G_BCount = savedBCount;
        // Two tests install a RecordingHost that is a local of the test body. Clearing the host
        // here keeps a pointer to it from outliving the test.
        SetProgramHost(nullptr);
    }
    LibRegistry r;
    // r is declared before lc, so it is constructed first; lc keeps a reference to it.
    LibCall lc{r};
    FormatSettings savedSettings;
    std::uint16_t savedBCount = 16;
};

// The default instance of the system library, which holds the general routines.
constexpr const char16_t *G = u"General";

TEST_F(LibraryCalls, SystemRoutinesThroughTheMachine)
{
    // The Null value: UpperCase refuses to convert it rather than treating it as empty text.
    const Variant unassigned = Variant::null();
    // Copy clamps a count past the end ("abcdef",3,100 gives "cdef") and gives empty text for a
    // start past the length. Round sends halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
    // IntToHex of -1 shows all 32 bits even when asked for 2 digits. UpperCase changes only ASCII
    // letters, while AnsiUpperCase also changes "ä". Length converts 12345 to text and counts 5
    // characters, but refuses a byte array.
    runCases(lc, {
        {G, u"Copy", {u"abcdef", 3, 100}, "UnicodeString:cdef"},
        {G, u"Copy", {u"abc", 5, 1}, "UnicodeString:"},
        {G, u"Pos", {u"x", u"abc"}, "Integer:0"},
        {G, u"Pos", {u"c", u"abc"}, "Integer:3"},
        {G, u"IntToHex", {255, 4}, "UnicodeString:00FF"},
        {G, u"IntToHex", {-1, 2}, "UnicodeString:FFFFFFFF"},
        {G, u"Round", {2.5}, "Integer:2"},
        {G, u"Round", {3.5}, "Integer:4"},
        {G, u"Trunc", {-2.7}, "Integer:-2"},
        {G, u"UpperCase", {u"a\u00e4"}, "UnicodeString:A\u00e4"},
        {G, u"AnsiUpperCase", {u"a\u00e4"}, "UnicodeString:A\u00c4"},
        {G, u"AnsiCompareText", {u"\u00e4", u"\u00c4"}, "Integer:0"},
        {G, u"Format", {u"%d-%s", vector({Variant(std::int32_t(5)), Variant(u"x")})}, "UnicodeString:5-x"},
        {G, u"Format", {u"%d", 5}, "!Format function expects second argument as a variant vector"},
        {G, u"Format", {u"%d", vector({Variant(u"x")})}, "!Format '%d' invalid or incompatible with argument"},
        {G, u"DayOfWeek", {36526.0}, "Integer:7"}, // 1 January 2000, a Saturday
        {G, u"Ord", {u""}, "Int64:0"},
        {G, u"Ord", {u"A"}, "Int64:65"},
        {G, u"Chr", {65}, "UnicodeString:A"},
        {G, u"Length", {12345}, "Integer:5"},
        {G, u"Length", {bytes({1, 2})}, "!Could not convert variant of type (Array Byte) into type (UnicodeString)"},
        {G, u"UpperCase", {unassigned}, "!Could not convert variant of type (Null) into type (UnicodeString)"},
        {G, u"StrToInt", {u"0x1F"}, "Integer:31"},
        {G, u"StrToInt", {u"12a"}, "!'12a' is not a valid integer value"},
        {G, u"FormatFloat", {u"#,##0.00", 1234.5}, "UnicodeString:1,234.50"},
        {G, u"FormatDateTime", {u"yyyy-mm-dd hh:nn", 36526.75}, "UnicodeString:2000-01-01 18:00"},
        {G, u"DateToStr", {36526.0}, "UnicodeString:2000/1/1"},
        {G, u"Raise", {u"boom"}, "!boom"},
        {G, u"VarArrayCreate", {vector({Variant(std::int32_t(0))}), 12}, "!Invalid array dimension"},
        {G, u"Chdir", {u"/nonexistent/tarn"}, "!Invalid filename"},
        {G, u"GetActiveOleObject", {u"X"}, "!GetActiveOleObject('X'): automation (OLE) objects are not available on this platform"},
        {G, u"CreateOleObject", {u"Excel.Application"},
         "!CreateOleObject('Excel.Application'): automation (OLE) objects are not available on this platform"},
    });
}

TEST_F(LibraryCalls, ByReferenceArgumentsAreWrittenBack)
{
    // The fifth field selects the argument read back. Delete("abcd",2,2) leaves "ad" in argument
    // 0, and Insert at 9, past the end, appends. 36526.5 is noon on 1 January 2000, so DecodeDate
    // writes 2000 into argument 1 and 1 into argument 3, and DecodeTime gets hour 18 from .75 of a
    // day.
    runCases(lc, {
        {G, u"Delete", {Arg::Ref(Variant(u"abcd")), 2, 2}, "UnicodeString:ad", 0},
        {G, u"Insert", {u"XY", Arg::Ref(Variant(u"ad")), 2}, "UnicodeString:aXYd", 1},
        {G, u"Insert", {u"XY", Arg::Ref(Variant(u"ad")), 9}, "UnicodeString:adXY", 1},
        {G, u"Inc", {Arg::Ref(Variant(std::int32_t(5)))}, "Integer:6", 0},
        {G, u"Dec", {Arg::Ref(Variant(std::int32_t(5)))}, "Integer:4", 0},
        {G, u"DecodeDate", {36526.5, Arg::Ref(Variant()), Arg::Ref(Variant()), Arg::Ref(Variant())}, "Integer:2000", 1},
        {G, u"DecodeDate", {36526.5, Arg::Ref(Variant()), Arg::Ref(Variant()), Arg::Ref(Variant())}, "Integer:1", 3},
        {G, u"DecodeTime",
         {36526.75, Arg::Ref(Variant()), Arg::Ref(Variant()), Arg::Ref(Variant()), Arg::Ref(Variant())}, "Integer:18", 1},
        // A constant where a variable is required is refused, not silently dropped.
        {G, u"Inc", {5}, "!Method expects argument 0 as variable reference"},
    });
}

TEST_F(LibraryCalls, DialogsGoThroughTheMachine)
{
    // Reading back argument 0 shows the text is unchanged, and the machine records the message it
    // showed.
    EXPECT_EQ(lc.call(G, u"ShowMessage", {u"hello"}, 0), "UnicodeString:hello");
    EXPECT_EQ(lc.lastMachine->messages, std::vector<UString>{u"hello"});

    // setup runs on each new machine before its run. The recorded query holds the value as it was
    // before the answer replaced it.
    lc.setup = [](test::LibMachine &m) { m.inputAnswer = u"edited"; };
    EXPECT_EQ(lc.call(G, u"InputQuery", {u"Cap", u"Prompt", Arg::Ref(Variant(u"start"))}), "Boolean:True");
    EXPECT_EQ(lc.lastMachine->queries, std::vector<UString>{u"Cap|Prompt|start"});
    // The same call, this time reading back argument 2, which now holds the answer.
    EXPECT_EQ(lc.call(G, u"InputQuery", {u"Cap", u"Prompt", Arg::Ref(Variant(u"start"))}, 2), "UnicodeString:edited");
    lc.setup = [](test::LibMachine &m) {
        m.inputOk = false;
        m.inputAnswer = u"kept";
    };
    // With inputOk false the routine returns False.
    EXPECT_EQ(lc.call(G, u"InputQuery", {u"Cap", u"Prompt", Arg::Ref(Variant(u"start"))}), "Boolean:False");
}

TEST_F(LibraryCalls, TextFilesAndTheirObjects)
{
    // The process id keeps concurrent test processes out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tarn_libfiles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const UString path = fromUtf8((dir / "t.txt").string());

    // AssignFile writes the new file object into its by-reference argument 0 as an Int64 address.
    // lastResult keeps it for the calls that follow.
    ASSERT_EQ(lc.call(G, u"AssignFile", {Arg::Ref(Variant()), path.c_str()}, 0).rfind("Int64:", 0), 0u);
    const Variant f = lc.lastResult;
    ASSERT_NE(f.toInt64(), 0);
    // Before Rewrite or Reset the file is not open, so reading raises I/O error 103.
    EXPECT_EQ(lc.call(G, u"ReadLn", {f}), "!I/O error 103") << "not open yet";
    lc.call(G, u"Rewrite", {f});
    lc.call(G, u"WriteLn", {f, u"first"});
    lc.call(G, u"Write", {f, 42});
    // WriteLn ends its line with CR LF and Write adds nothing, which gives "first\r\n42". The raw
    // read below is done after CloseFile.
    lc.call(G, u"CloseFile", {f});
    {
        std::ifstream in(dir / "t.txt", std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "first\r\n42");
    }
    // The last line has no terminator but is still read as "42". A ReadLn after that yields empty
    // text instead of raising, and EOF then turns True.
    lc.call(G, u"Reset", {f});
    EXPECT_EQ(lc.call(G, u"ReadLn", {f}), "UnicodeString:first");
    EXPECT_EQ(lc.call(G, u"EOF", {f}), "Boolean:False");
    EXPECT_EQ(lc.call(G, u"ReadLn", {f}), "UnicodeString:42");
    EXPECT_EQ(lc.call(G, u"ReadLn", {f}), "UnicodeString:") << "at the end: the empty text";
    EXPECT_EQ(lc.call(G, u"EOF", {f}), "Boolean:True");
    lc.call(G, u"CloseFile", {f});

    // The file object is a host object: Free destroys it, and it is no file afterwards.
    EXPECT_EQ(lc.call(G, u"Assigned", {f}), "Boolean:True");
    // After Free, the stale address is rejected with I/O error 102, the same as an integer that
    // was never a file.
    lc.callOn(f, u"TFileClass", u"Free");
    EXPECT_EQ(lc.call(G, u"Reset", {f}), "!I/O error 102");
    EXPECT_EQ(lc.call(G, u"Reset", {12345}), "!I/O error 102") << "an address made up by a script";

    std::filesystem::remove_all(dir);
}

TEST_F(LibraryCalls, RootClassCreateAndFree)
{
    // Create returns the new object's address as Int64. FromAddress maps it back to the live
    // object and gives null once the object is freed.
    ASSERT_EQ(lc.callClass(u"TObject", u"Create").rfind("Int64:", 0), 0u);
    const Variant o = lc.lastResult;
    TObject *created = TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(o));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->ClassName(), u"TObject");
    lc.callOn(o, u"TObject", u"Free");
    EXPECT_EQ(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(o)), nullptr);

    // A class without a plain constructor, and objects the scripter holds, are refused.
    EXPECT_EQ(lc.callClass(u"TFileClass", u"Create"),
              "!Class TFileClass has no plain constructor that scripts can call");
    // The front instance is the system library's, as the refusal message naming TatSystemLibrary
    // shows.
    TatScripterLibrary *general = r.LibInstances().front();
    EXPECT_EQ(lc.callOn(ObjectToVariant(general), u"TObject", u"Free"),
              "!Cannot free TatSystemLibrary: the object belongs to the scripter");
    // Address 0 stands for nil; Free then returns Null and raises nothing.
    EXPECT_EQ(lc.callOn(Variant(std::int64_t(0)), u"TObject", u"Free"), "Null") << "Free on nil does nothing";
}

TEST_F(LibraryCalls, MachineAndScripterIdentities)
{
    // The machine as the object standing for it; a registry that makes no scripter object
    // hands out its address.
    lc.call(G, u"Machine", {});
    // Machine yields an object whose StandsFor is the running machine. Scripter yields the
    // registry's own address, because LibRegistry's ScriptInstance returns nullptr.
    auto *machine =
        dynamic_cast<TatMachineObject *>(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(lc.lastResult)));
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->StandsFor(), lc.lastMachine);
    lc.call(G, u"Scripter", {});
    EXPECT_EQ(TatVirtualMachine::ObjectFromVariant(lc.lastResult), static_cast<void *>(&r));
}

TEST_F(LibraryCalls, InterpretNeedsARunningScript)
{
    // With no interpret handler installed, Interpret raises. With a handler, the source text is
    // passed to it unchanged.
    EXPECT_EQ(lc.call(G, u"Interpret", {u"begin end"}), "!INTERNAL ERROR\r\nScript is not running for debug");
    UString seen;
    SetInterpretHandler([&](TatVirtualMachine &, const UString &source) { seen = source; });
    lc.call(G, u"Interpret", {u"ShowMessage('x')"});
    // Cleared so that the handler, which holds a reference to the local seen, does not outlive
    // this test.
    SetInterpretHandler({});
    EXPECT_EQ(seen, u"ShowMessage('x')");
}

// ---- the program libraries -------------------------------------------------------------

constexpr const char16_t *H = u"uHEXFunction";
// The default instance of the byte-array library.
constexpr const char16_t *B = u"qrvmTBytes";

// Records each log line and each sent buffer. With portOpen false, a send fails and nothing is
// recorded.
struct RecordingHost : TProgramHost {
    std::vector<UString> log;
    std::vector<TBytes> sent;
    bool portOpen = true;
    void To_Log(const UString &line) override { log.push_back(line); }
    bool SendData_TO_COMport(const TBytes &b) override
    {
        if (!portOpen)
            return false;
        sent.push_back(b);
        return true;
    }
};

TEST_F(LibraryCalls, HexFunctions)
{
    TBytes twenty(20);
    for (int i = 0; i < 20; ++i)
        twenty[size_t(i)] = std::uint8_t(i);
    const Variant b20 = Variant::fromBytes(twenty);
    // Each byte is followed by the separator, the last one in a row too, and CR LF follows every
    // 16 bytes. Passing 4 as the second argument gives the same text, so the row width here comes
    // from G_BCount.
    const char *blanks = "UnicodeString:00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n10 11 12 13";
    // Set explicitly because the expected text assumes rows of 16.
    G_BCount = 16;
    runCases(lc, {
        {H, u"ToHex_BYTE", {b20}, blanks},
        {H, u"ToHex_BYTE", {b20, 4}, blanks},
        {H, u"ToHex_BYTE", {b20, 4, u"-"},
         "UnicodeString:00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0F-\r\n10-11-12-13"},
        {H, u"ToHex_BYTE", {u"abc"}, "!Invalid argument"},
        {H, u"ToHexStr_ANSI", {u"AB"}, "UnicodeString:41 42 "},
        {H, u"ToHexStr_Unicode", {u"AB"}, "UnicodeString:41 00 42 00 "},
        {H, u"ToHexStr_UTF8", {123}, "UnicodeString:31 32 33 "},
        {H, u"ToHexByte_UTF8", {u"\u00e9"}, "Bytes:C3 A9"},
        {H, u"ToHexByte_Unicode", {u"A"}, "Bytes:41 00"},
        {H, u"strToHEXByte", {u"0a ff"}, "Bytes:0A FF"},
        {H, u"HEXStr_To_ANSIStr", {u"4142"}, "UnicodeString:AB"},
        {H, u"HEXStr_To_UnicodeStr", {u"41004200"}, "UnicodeString:AB"},
        {H, u"HEXStr_To_UTF8Str", {u"C3"},
         "!No mapping for the Unicode character exists in the target multi-byte code page"},
    });

    // G_BCount: the global column count, stored in 16 bits.
    EXPECT_EQ(lc.get(H, u"G_BCount"), "Integer:16");
    lc.set(H, u"G_BCount", 8);
    EXPECT_EQ(G_BCount, 8);
    // Setting the property writes the global, and the row width follows. "UnicodeString:" is 14
    // characters, 8 bytes at 3 characters each add 24, CR LF adds 2 and "08" adds 2, for 42 in
    // all.
    EXPECT_EQ(lc.call(H, u"ToHex_BYTE", {b20}).substr(0, 42), "UnicodeString:00 01 02 03 04 05 06 07 \r\n08");
    // 65544 is 65536 + 8; stored in 16 bits it keeps only 8.
    lc.set(H, u"G_BCount", 65544);
    EXPECT_EQ(lc.get(H, u"G_BCount"), "Integer:8");
}

TEST_F(LibraryCalls, LogAndPortGoThroughTheProgramHost)
{
    // No host: nothing to log to, no port.
    EXPECT_EQ(lc.call(H, u"SendData_TO_COMport_byScript", {bytes({1})}), "Boolean:False");
    lc.call(H, u"To_Log", {u"lost"});

    RecordingHost host;
    SetProgramHost(&host);
    // The integer is converted to the text "123" before it is logged; Null cannot be converted and
    // raises.
    lc.call(H, u"To_Log", {123});
    EXPECT_EQ(host.log, std::vector<UString>{u"123"});
    EXPECT_EQ(lc.call(H, u"To_Log", {Variant::null()}).substr(0, 30), "!Could not convert variant of ");

    EXPECT_EQ(lc.call(H, u"SendData_TO_COMport_byScript", {bytes({1, 2})}), "Boolean:True");
    EXPECT_EQ(host.sent, std::vector<TBytes>{TBytes({1, 2})});
    // A text argument gives False instead of raising. With the port closed nothing is recorded, so
    // one buffer remains.
    EXPECT_EQ(lc.call(H, u"SendData_TO_COMport_byScript", {u"abc"}), "Boolean:False") << "never raises";
    host.portOpen = false;
    EXPECT_EQ(lc.call(H, u"SendData_TO_COMport_byScript", {bytes({3})}), "Boolean:False");
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(LibraryCalls, ByteArrayFunctions)
{
    // BytesLength also counts the elements of a variant vector of integers. SetLength on Null or
    // an empty variant creates zero bytes. It truncates to the new length, pads with zeros,
    // refuses text and raises a range check error for a negative length.
    runCases(lc, {
        {B, u"BytesOf", {u"AB"}, "Bytes:41 42"},
        {B, u"StringOf", {bytes({0x41, 0x42})}, "UnicodeString:AB"},
        {B, u"StringOf", {bytes({})}, "UnicodeString:"},
        {B, u"widebytesof", {u"AB"}, "Bytes:41 00 42 00"},
        {B, u"WideStringof", {bytes({0x41, 0, 0x42, 0})}, "UnicodeString:AB"},
        {B, u"BytesLength", {bytes({0x41, 0, 0x42, 0})}, "Integer:4"},
        {B, u"BytesLength", {u"abc"}, "!Invalid argument"},
        {B, u"BytesLength", {Variant::null()}, "!Invalid argument"},
        {B, u"BytesLength", {vector({Variant(std::int32_t(1)), Variant(std::int32_t(255))})}, "Integer:2"},
        {B, u"SetLength", {Arg::Ref(Variant::null()), 3}, "Bytes:00 00 00", 0},
        {B, u"SetLength", {Arg::Ref(Variant()), 2}, "Bytes:00 00", 0},
        {B, u"SetLength", {Arg::Ref(bytes({7, 8, 9})), 1}, "Bytes:07", 0},
        {B, u"SetLength", {Arg::Ref(bytes({7})), 3}, "Bytes:07 00 00", 0},
        {B, u"SetLength", {Arg::Ref(bytes({7})), 0}, "Bytes:", 0},
        {B, u"SetLength", {Arg::Ref(Variant(u"abc")), 1}, "!Invalid argument"},
        {B, u"SetLength", {Arg::Ref(Variant::null()), -1}, "!Range check error"},
    });
}

} // namespace
} // namespace tarn
