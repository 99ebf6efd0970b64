#pragma once
// The one rule that enables and disables the main window's controls, as a pure function
// so it can be checked as a table. The window applies it by object name.
#include <string>
#include <vector>

namespace tarn {

struct TEnablingState {
    bool Connected;      // C: the port is open
    bool HexTicked;      // H: CheckBox_Send is ticked
    bool SendHasText;    // T: Memo_Send holds a character other than blanks and controls
    bool MonitorHasText; // M: the monitor pane does
};

struct TControlEnabled {
    std::string name;
    bool enabled;
};

// Every governed control with its state, in the order the rule applies them; a name may
// stand for a widget or an action.
std::vector<TControlEnabled> Control_Enabling(const TEnablingState &state);

} // namespace tarn
