/*
 * Computes, from four facts about the window, an enabled flag for each named control and returns
 * them as a list in a fixed order for the window to apply.
 */
#include "app/control_enabling.h"

namespace tarn {

std::vector<TControlEnabled> Control_Enabling(const TEnablingState &s) {
    const bool C = s.Connected, H = s.HexTicked, T = s.SendHasText, M = s.MonitorHasText;
    std::vector<TControlEnabled> out;
    auto set = [&out](const char *name, bool enabled) { out.push_back({name, enabled}); };

    // Port settings can change only while the port is closed: with C true every one of these is
    // false.
    for (const char *name : {"Label_ComPort", "Label_Baud", "Label_Data", "Label_Stop", "Label_XOR",
                             "Label_Control", "Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6",
                             "CheckBox_DTR", "CheckBox_RTS", "SpeedButton_RefreshComport",
                             "Action_ButtonOpen"})
        set(name, !C);
    for (const char *name : {"Action_ButtonClose", "CheckBox_ShowCommandForm", "CheckBox_Send"})
        set(name, C);
    set("Action_SendHEX", C && H && T);
    // Text sends need hex unticked: C=1, H=0, T=1 enables the three text sends and AutoReturn and
    // disables SendHEX, and ticking hex swaps them.
    const bool textSend = C && !H && T;
    for (const char *name : {"Action_SendANSI", "Action_SendUnicode", "Action_SendUTF8"})
        set(name, textSend);
    set("Action_SendFile", C);
    set("CheckBox_AutoReturn", textSend);
    set("Button_SendClear", T);
    set("Button_RecvClear", M);
    set("Button_SaveData", M);
    set("Memo_Send", true);
    set("RichEdit", true);
    // Each timer's tick box works only while connected, while its interval box and label work only
    // while closed.
    const bool timerApp = C;
    set("CheckBox_Timer_APP", timerApp);
    set("SpinEdit_APP", !timerApp);
    set("Label_Timer_APP", !timerApp);
    const bool timerScript = C;
    set("CheckBox_Timer_Script", timerScript);
    set("SpinEdit_Timer_Script", !timerScript);
    set("Label_Timer_Script", !timerScript);
    return out;
}

} // namespace tarn
