/*
 * Checks Control_Enabling, which turns a TEnablingState into a list of named controls with an
 * enabled flag, against a table of seven states. As_Map turns the list into a name-to-flag map, so
 * each column can be checked by control name, and map::at throws when a control is missing from
 * the list. In every row the first state field is true exactly for the rows named "open".
 */
#include "app/control_enabling.h"

#include <gtest/gtest.h>
#include <map>

namespace tarn {
namespace {

// If a name appears twice in the list, the later entry wins, because the assignment overwrites.
std::map<std::string, bool> As_Map(const TEnablingState &s) {
    std::map<std::string, bool> m;
    for (const auto &c : Control_Enabling(s))
        m[c.name] = c.enabled;
    return m;
}

TEST(ControlEnabling, TheRuleAsATable) {
    // Columns: open, close, HEX, text sends, file, auto-return, clear send, clear/save
    // monitor, periodic box, period spin and its label (both timers alike).
    struct Row {
        const char *name;
        TEnablingState in;
        bool open, close, hex, text, file, autoReturn, sendClear, monitor, timer, spin;
    };
    // The clear-send column follows the third state field and the monitor column the fourth,
    // whatever the port does. For example, "closed, text, HEX off" {false, false, true, false}
    // gives sendClear 1 and monitor 0.
    const Row rows[] = {
        {"closed, empty", {false, true, false, false}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"closed, text everywhere", {false, true, true, true}, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1},
        {"closed, text, HEX off", {false, false, true, false}, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1},
        {"open, HEX, empty composer", {true, true, false, false}, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0},
        {"open, HEX, composer text", {true, true, true, false}, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0},
        {"open, HEX off, composer text", {true, false, true, true}, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0},
        {"open, HEX off, empty composer", {true, false, false, true}, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0},
    };
    for (const Row &r : rows) {
        // Labels any failure with the row's name, so a broken row can be found in the output.
        SCOPED_TRACE(r.name);
        auto m = As_Map(r.in);
        // These port-setting controls are enabled only while the port is closed: column "open" is
        // 1 exactly in the closed rows.
        for (const char *n : {"Label_ComPort", "Label_Baud", "Label_Data", "Label_Stop", "Label_XOR", "Label_Control",
                              "Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6", "CheckBox_DTR",
                              "CheckBox_RTS", "SpeedButton_RefreshComport", "Action_ButtonOpen"})
            EXPECT_EQ(m.at(n), r.open) << n;
        for (const char *n : {"Action_ButtonClose", "CheckBox_ShowCommandForm", "CheckBox_Send"})
            EXPECT_EQ(m.at(n), r.close) << n;
        EXPECT_EQ(m.at("Action_SendHEX"), r.hex);
        for (const char *n : {"Action_SendANSI", "Action_SendUnicode", "Action_SendUTF8"})
            EXPECT_EQ(m.at(n), r.text) << n;
        EXPECT_EQ(m.at("Action_SendFile"), r.file);
        EXPECT_EQ(m.at("CheckBox_AutoReturn"), r.autoReturn);
        EXPECT_EQ(m.at("Button_SendClear"), r.sendClear);
        EXPECT_EQ(m.at("Button_RecvClear"), r.monitor);
        EXPECT_EQ(m.at("Button_SaveData"), r.monitor);
        // The send memo and the monitor are enabled in every state.
        EXPECT_TRUE(m.at("Memo_Send"));
        EXPECT_TRUE(m.at("RichEdit"));
        for (const char *n : {"CheckBox_Timer_APP", "CheckBox_Timer_Script"})
            EXPECT_EQ(m.at(n), r.timer) << n;
        // The period spin boxes and their labels follow the same column as the port-setting
        // controls, while the timer boxes follow the close column.
        for (const char *n : {"SpinEdit_APP", "Label_Timer_APP", "SpinEdit_Timer_Script", "Label_Timer_Script"})
            EXPECT_EQ(m.at(n), r.spin) << n;
    }
}

} // namespace
} // namespace tarn
