/*
 * Tests the serial settings model and its INI persistence. Each combo property converts to and
 * from text, and the four line settings of flow control are classified as a named choice or
 * Custom. The [ComPort] section is written, parsed into existing settings and merged into a file
 * that holds other sections. The tests also cover choosing between the program folder and the user
 * config folder. A default TComPortSettings is the baseline the cases compare against, and file
 * tests work in per-process temporary folders that they remove at the end.
 */
#include "serial/com_settings.h"
#include "serial/com_settings_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Each list entry is uppercased before it is set, so a pass shows matching ignores case and
// Property_Text gives back the list's own spelling. For flow control, "Custom" is accepted but
// changes no line setting, so a fresh port still reads "None".
TEST(ComSettings, EveryComboEntryRoundTripsWhateverItsCase) {
    for (TComProperty property : kComProperties) {
        for (const std::string &entry : Property_Entries(property)) {
            SCOPED_TRACE(entry);
            std::string shouted = entry;
            for (char &c : shouted)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            TComPortSettings s;
            ASSERT_TRUE(Set_Property_Text(s, property, shouted));
            if (property == TComProperty::cpFlowControl && entry == "Custom")
                EXPECT_EQ(Property_Text(s, property), "None"); // Custom changes nothing
            else
                EXPECT_EQ(Property_Text(s, property), entry);
        }
    }
}

// "9601" and "3" are not list entries. Each call must return false, and comparing with a fresh
// object shows nothing was partly written.
TEST(ComSettings, UnknownTextChangesNothing) {
    TComPortSettings s;
    EXPECT_FALSE(Set_Property_Text(s, TComProperty::cpBaudRate, "9601"));
    EXPECT_FALSE(Set_Property_Text(s, TComProperty::cpStopBits, "3"));
    EXPECT_EQ(s, TComPortSettings{});
}

TEST(ComSettings, DefaultsAreThoseOfAFreshPort) {
    const TComPortSettings s;
    EXPECT_EQ(s.Port, "COM5");
    EXPECT_EQ(Property_Text(s, TComProperty::cpBaudRate), "9600");
    EXPECT_EQ(Property_Text(s, TComProperty::cpDataBits), "8");
    EXPECT_EQ(Property_Text(s, TComProperty::cpStopBits), "1");
    EXPECT_EQ(Property_Text(s, TComProperty::cpParity), "None");
    EXPECT_EQ(Property_Text(s, TComProperty::cpFlowControl), "None");
    // When an entry rather than Custom is chosen, the effective rate is that entry's number.
    EXPECT_EQ(s.effectiveBaudRate(), 9600);
}

TEST(ComSettings, FlowControlNamesOnlyExactStates) {
    using R = TRTSFlowControl;
    struct Case {
        const char *name;
        TComFlowControl flow;
        TFlowControl expected;
    };
    // Only three exact patterns get names. A single change, such as a ticked RTS box or Xon/Xoff
    // in one direction only, turns the result into fcCustom.
    const Case cases[] = {
        {"hardware", {R::rtsHandshake, {}, true, false, false, false}, TFlowControl::fcHardware},
        {"software", {R::rtsDisable, {}, false, false, true, true}, TFlowControl::fcSoftware},
        {"none", {R::rtsDisable, {}, false, false, false, false}, TFlowControl::fcNone},
        // "Hardware" chosen, then RTS held inactive by the unticked box: CTS gating stays.
        {"hardware with RTS unticked", {R::rtsDisable, {}, true, false, false, false}, TFlowControl::fcCustom},
        {"hardware with RTS ticked", {R::rtsEnable, {}, true, false, false, false}, TFlowControl::fcCustom},
        {"none with RTS ticked", {R::rtsEnable, {}, false, false, false, false}, TFlowControl::fcCustom},
        {"xon in only", {R::rtsDisable, {}, false, false, true, false}, TFlowControl::fcCustom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get_FlowControl(c.flow), c.expected);
    }
}

// A named choice rewrites the RTS mode, CTS gating and both Xon/Xoff flags but keeps DTR. fcCustom
// leaves everything as it was, and setting fcSoftware reads back as fcSoftware.
TEST(ComSettings, FlowControlChoiceSetsTheFourLineSettings) {
    TComFlowControl flow;
    flow.ControlDTR = TDTRFlowControl::dtrEnable;
    Set_FlowControl(flow, TFlowControl::fcHardware);
    EXPECT_EQ(flow.FlowControl, TRTSFlowControl::rtsHandshake);
    EXPECT_TRUE(flow.OutCTSFlow);
    EXPECT_FALSE(flow.XonXoffIn || flow.XonXoffOut);
    EXPECT_EQ(flow.ControlDTR, TDTRFlowControl::dtrEnable); // DTR is not flow control's
    const TComFlowControl before = flow;
    Set_FlowControl(flow, TFlowControl::fcCustom);
    EXPECT_EQ(flow, before);
    Set_FlowControl(flow, TFlowControl::fcSoftware);
    EXPECT_EQ(Get_FlowControl(flow), TFlowControl::fcSoftware);
}

// Keys come out in a fixed order: Port, BaudRate, CustomBaudRate, StopBits, DataBits, Parity,
// FlowControl. CustomBaudRate is written only when BaudRate is Custom, even though the struct
// holds 250000 in both calls.
TEST(ComSettingsFile, KeysAreWrittenInOrderAndCustomRateOnlyWhenCustom) {
    TComPortSettings s;
    s.Port = "/dev/ttyUSB0";
    s.BaudRate = TBaudRate::br115200;
    s.CustomBaudRate = 250000;
    s.Parity = TParityBits::prEven;
    s.StopBits = TStopBits::sbOne5StopBits;
    EXPECT_EQ(Format_ComSettings(s), "[ComPort]\nPort=/dev/ttyUSB0\nBaudRate=115200\nStopBits=1.5\nDataBits=8\n"
                                     "Parity=Even\nFlowControl=None\n");
    s.BaudRate = TBaudRate::brCustom;
    EXPECT_EQ(Format_ComSettings(s), "[ComPort]\nPort=/dev/ttyUSB0\nBaudRate=Custom\nCustomBaudRate=250000\n"
                                     "StopBits=1.5\nDataBits=8\nParity=Even\nFlowControl=None\n");
}

TEST(ComSettingsFile, RoundTripThroughAFile) {
    // The process id in the folder name keeps concurrent runs from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("tarn-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Every field is set away from its default, so equality after loading shows that each one was
    // really stored and read.
    TComPortSettings s;
    s.Port = "COM3";
    s.BaudRate = TBaudRate::brCustom;
    s.CustomBaudRate = 31250;
    s.DataBits = TDataBits::dbSeven;
    s.StopBits = TStopBits::sbTwoStopBits;
    s.Parity = TParityBits::prMark;
    Set_FlowControl(s.FlowControl, TFlowControl::fcSoftware);
    ASSERT_TRUE(Store_ComSettings_File(dir / kComSettingsFileName, s));
    TComPortSettings back;
    ASSERT_TRUE(Load_ComSettings_File(dir / kComSettingsFileName, back));
    EXPECT_EQ(back, s);
    // Loading a file that does not exist reports false.
    EXPECT_FALSE(Load_ComSettings_File(dir / "missing.ini", back));
    fs::remove_all(dir);
}

// Set_Property_Input, unlike Set_Property_Text, also takes a typed number. A value that is not an
// entry becomes CustomBaudRate and selects brCustom. A typed entry selects that entry and leaves
// CustomBaudRate at 9600. Zero, 100000001, non-digits and empty input are refused and change
// nothing.
TEST(ComSettings, ATypedRateBecomesTheCustomRate) {
    const struct {
        const char *typed;
        bool taken;
        TBaudRate rate;
        std::int32_t custom;
    } cases[] = {
        {"250000", true, TBaudRate::brCustom, 250000},
        {"115200", true, TBaudRate::br115200, 9600}, // an entry stays the entry
        {"custom", true, TBaudRate::brCustom, 9600},
        {"0", false, TBaudRate::br9600, 9600},
        {"100000001", false, TBaudRate::br9600, 9600},
        {"12ab", false, TBaudRate::br9600, 9600},
        {"", false, TBaudRate::br9600, 9600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TComPortSettings s;
        EXPECT_EQ(Set_Property_Input(s, TComProperty::cpBaudRate, c.typed), c.taken);
        EXPECT_EQ(s.BaudRate, c.rate);
        EXPECT_EQ(s.CustomBaudRate, c.custom);
    }
    TComPortSettings s;
    ASSERT_TRUE(Set_Property_Input(s, TComProperty::cpBaudRate, "31250"));
    // The input text shows the number, while the combo text still reads "Custom".
    EXPECT_EQ(Property_Input_Text(s, TComProperty::cpBaudRate), "31250");
    EXPECT_EQ(Property_Text(s, TComProperty::cpBaudRate), "Custom");
    EXPECT_EQ(s.effectiveBaudRate(), 31250);
    // Other settings take entries only, as before.
    EXPECT_FALSE(Set_Property_Input(s, TComProperty::cpDataBits, "9"));
}

TEST(ComSettingsFile, StoringKeepsTheFilesOtherSections) {
    const std::string before = "; note\n[Workspace]\nA=1\n[ComPort]\nPort=COM1\nBaudRate=300\n\n[Other]\nB=2\n";
    // Section names match regardless of case. The old section is replaced from its header up to
    // the next header, and the blank line before [Other] goes with it. The comment and the other
    // sections stay as they were.
    const std::string after = Replace_Ini_Section(before, "comport", "[ComPort]\nPort=COM9\n");
    EXPECT_EQ(after, "; note\n[Workspace]\nA=1\n[ComPort]\nPort=COM9\n[Other]\nB=2\n");
    // A missing section is appended. The file's last line has no break, so one is added before the
    // new header.
    EXPECT_EQ(Replace_Ini_Section("[ComPort]\nPort=COM1", "Workspace", "[Workspace]\nA=2\n"),
              "[ComPort]\nPort=COM1\n[Workspace]\nA=2\n");
    // Key "B" is found as "b", so lookups within a section go by lower-case key.
    EXPECT_EQ(Read_Ini_Section(after, "other").at("b"), "2");

    const fs::path dir = fs::temp_directory_path() / ("tarn-ini-keep-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / kComSettingsFileName;
    ASSERT_TRUE(Store_Ini_Section(file, "Workspace", "[Workspace]\nComposerText=\"aa\"\n"));
    TComPortSettings s;
    s.Port = "COM7";
    ASSERT_TRUE(Store_ComSettings_File(file, s));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // rfind at position 0 is a prefix test. It shows the Workspace section written first survives,
    // ahead of the new [ComPort] section.
    EXPECT_EQ(text.str().rfind("[Workspace]\nComposerText=\"aa\"\n[ComPort]\nPort=COM7\n", 0), 0u) << text.str();
    fs::remove_all(dir);
}

// Choosing Hardware and then disabling RTS leaves CTS gating on. Get_FlowControl calls that state
// Custom, and the file records it the same way.
TEST(ComSettingsFile, HardwareWithRtsUntickedIsRecordedAsCustom) {
    TComPortSettings s;
    Set_Property_Text(s, TComProperty::cpFlowControl, "Hardware");
    s.FlowControl.FlowControl = TRTSFlowControl::rtsDisable; // the RTS box, applied after
    EXPECT_NE(Format_ComSettings(s).find("FlowControl=Custom\n"), std::string::npos);
}

// Parse_ComSettings updates settings in place. An unknown baud rate, stop bits, data bits or
// parity falls back to the defaults 9600, 1, 8 and None. An unknown flow control keeps the current
// Hardware, and keys that are absent keep their current values. Section and key names ignore case,
// spaces around "=" and CR LF breaks are accepted, and keys under other sections are ignored.
TEST(ComSettingsFile, ReadingFallsBackAndKeeps) {
    TComPortSettings start;
    start.Port = "COM7";
    start.BaudRate = TBaudRate::br57600;
    start.DataBits = TDataBits::dbSeven;
    start.Parity = TParityBits::prOdd;
    Set_FlowControl(start.FlowControl, TFlowControl::fcHardware);
    struct Case {
        const char *name;
        const char *ini;
        std::string port, baud, data, stop, parity, flow;
    };
    const Case cases[] = {
        {"unknown texts fall back", "[ComPort]\nBaudRate=9601\nStopBits=3\nDataBits=9\nParity=Maybe\nFlowControl=Magic\n",
         "COM7", "9600", "8", "1", "None", "Hardware"},
        {"missing keys keep the current values", "[ComPort]\nStopBits=2\n", "COM7", "57600", "7", "2", "Odd",
         "Hardware"},
        {"names and texts in any case", "[comport]\r\nPORT = COM12\r\nbaudrate=115200\r\nPARITY=even\r\nflowcontrol=NONE\r\n",
         "COM12", "115200", "7", "1", "Even", "None"},
        {"other sections are not ours", "[Other]\nBaudRate=300\n[ComPort]\nDataBits=5\n", "COM7", "57600", "5", "1",
         "Odd", "Hardware"},
        {"empty file", "", "COM7", "57600", "7", "1", "Odd", "Hardware"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TComPortSettings s = start;
        Parse_ComSettings(c.ini, s);
        EXPECT_EQ(s.Port, c.port);
        EXPECT_EQ(Property_Text(s, TComProperty::cpBaudRate), c.baud);
        EXPECT_EQ(Property_Text(s, TComProperty::cpDataBits), c.data);
        EXPECT_EQ(Property_Text(s, TComProperty::cpStopBits), c.stop);
        EXPECT_EQ(Property_Text(s, TComProperty::cpParity), c.parity);
        EXPECT_EQ(Property_Text(s, TComProperty::cpFlowControl), c.flow);
    }
}

// CustomBaudRate is read only beside BaudRate=Custom. In that case a missing or non-numeric value
// resets it to 9600. Under any other rate it keeps its old 1234.
TEST(ComSettingsFile, CustomRateIsReadOnlyWithCustomBaudRate) {
    struct Case {
        const char *ini;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"[ComPort]\nBaudRate=Custom\nCustomBaudRate=31250\n", 31250},
        {"[ComPort]\nBaudRate=Custom\n", 9600},
        {"[ComPort]\nBaudRate=Custom\nCustomBaudRate=fast\n", 9600},
        {"[ComPort]\nBaudRate=4800\nCustomBaudRate=31250\n", 1234}, // not read: stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        TComPortSettings s;
        s.CustomBaudRate = 1234;
        Parse_ComSettings(c.ini, s);
        EXPECT_EQ(s.CustomBaudRate, c.expected);
    }
}

TEST(ComSettingsFile, UnwritableProgramFolderUsesTheUserConfigFolder) {
    const fs::path base = fs::temp_directory_path() / ("tarn-loc-" + std::to_string(::getpid()));
    const fs::path program = base / "program", config = base / "config";
    fs::create_directories(program);
    // A writable program folder is where the settings are stored. LoadPath returns an empty path
    // while neither folder holds the file.
    EXPECT_EQ(ComSettings_StorePath(program, config), program / "ComPort.ini");
    EXPECT_EQ(ComSettings_LoadPath(program, config), fs::path());
    // A program folder that cannot be written: here one that does not exist.
    const fs::path installed = base / "usr-bin";
    EXPECT_EQ(ComSettings_StorePath(installed, config), config / "ComPort.ini");
    ASSERT_TRUE(Store_ComSettings_File(ComSettings_StorePath(installed, config), TComPortSettings{}));
    EXPECT_EQ(ComSettings_LoadPath(installed, config), config / "ComPort.ini");
    // The permission case is skipped for root, because root writes regardless of mode bits. Write
    // access is restored before remove_all.
    if (::geteuid() != 0) {
        fs::permissions(program, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(ComSettings_StorePath(program, config), config / "ComPort.ini");
        fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);
    }
    fs::remove_all(base);
}

} // namespace
} // namespace tarn
