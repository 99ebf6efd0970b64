/*
 * Maps port settings to and from the texts of the setting combos and the settings file. Each enum
 * value is used as an index into its entry list, so each list must stay in its enum's declaration
 * order. Property_Text and Set_Property_Text convert through Property_Entries, with flow control
 * named by Get_FlowControl and applied by Set_FlowControl; the Input variants add typed custom
 * baud rates on top.
 */
#include "serial/com_settings.h"

#include <cctype>
#include <charconv>

namespace tarn {

namespace {

// Index 0 is "Custom" to line up with brCustom; every other entry parses as its rate.
const std::vector<std::string> kBaudEntries = {
    "Custom", "110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",
    "14400",  "19200", "38400", "56000", "57600",  "115200", "128000", "256000"};
const std::vector<std::string> kDataEntries = {"5", "6", "7", "8"};
const std::vector<std::string> kStopEntries = {"1", "1.5", "2"};
const std::vector<std::string> kParityEntries = {"None", "Odd", "Even", "Mark", "Space"};
const std::vector<std::string> kFlowEntries = {"Hardware", "Software", "None", "Custom"};
const std::vector<std::string> kNoEntries;

// Linear search for the first entry equal to the text regardless of ASCII case; -1 when none
// matches.
int Find_Entry(const std::vector<std::string> &entries, std::string_view text) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (Same_Text_IgnoreCase(entries[i], text))
            return static_cast<int>(i);
    return -1;
}

} // namespace

// The cast to unsigned char keeps tolower defined for bytes above 127.
bool Same_Text_IgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::int32_t TComPortSettings::effectiveBaudRate() const {
    if (BaudRate == TBaudRate::brCustom)
        return CustomBaudRate;
    // Custom is handled first because stoi would throw on "Custom"; br115200 is index 13, giving
    // "115200" and 115200.
    return std::stoi(kBaudEntries[static_cast<size_t>(BaudRate)]);
}

void Set_FlowControl(TComFlowControl &flow, TFlowControl choice) {
    switch (choice) {
    // Only RTS, CTS and the two XON/XOFF settings are set; ControlDTR and OutDSRFlow keep their
    // values in every case.
    case TFlowControl::fcHardware:
        flow.FlowControl = TRTSFlowControl::rtsHandshake;
        flow.OutCTSFlow = true;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    case TFlowControl::fcSoftware:
        flow.FlowControl = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = true;
        break;
    case TFlowControl::fcNone:
        flow.FlowControl = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    case TFlowControl::fcCustom:
        break;
    }
}

// DTR and DSR settings are not examined, so any of their values can still be named Hardware,
// Software or None; an rtsEnable state is always Custom.
TFlowControl Get_FlowControl(const TComFlowControl &flow) {
    const bool rtsHandshake = flow.FlowControl == TRTSFlowControl::rtsHandshake;
    const bool rtsDisabled = flow.FlowControl == TRTSFlowControl::rtsDisable;
    if (rtsHandshake && flow.OutCTSFlow && !flow.XonXoffIn && !flow.XonXoffOut)
        return TFlowControl::fcHardware;
    if (rtsDisabled && !flow.OutCTSFlow && flow.XonXoffIn && flow.XonXoffOut)
        return TFlowControl::fcSoftware;
    if (rtsDisabled && !flow.OutCTSFlow && !flow.XonXoffIn && !flow.XonXoffOut)
        return TFlowControl::fcNone;
    return TFlowControl::fcCustom;
}

const std::vector<std::string> &Property_Entries(TComProperty property) {
    switch (property) {
    case TComProperty::cpPort: return kNoEntries;
    case TComProperty::cpBaudRate: return kBaudEntries;
    case TComProperty::cpDataBits: return kDataEntries;
    case TComProperty::cpStopBits: return kStopEntries;
    case TComProperty::cpParity: return kParityEntries;
    case TComProperty::cpFlowControl: return kFlowEntries;
    }
    // Reached only for a value outside the enumerators.
    return kNoEntries;
}

std::string Property_Text(const TComPortSettings &s, TComProperty property) {
    const auto &entries = Property_Entries(property);
    switch (property) {
    case TComProperty::cpPort: return s.Port;
    case TComProperty::cpBaudRate: return entries[static_cast<size_t>(s.BaudRate)];
    case TComProperty::cpDataBits: return entries[static_cast<size_t>(s.DataBits)];
    case TComProperty::cpStopBits: return entries[static_cast<size_t>(s.StopBits)];
    case TComProperty::cpParity: return entries[static_cast<size_t>(s.Parity)];
    case TComProperty::cpFlowControl:
        // Flow control has no stored entry index; its name comes from the four line settings.
        return entries[static_cast<size_t>(Get_FlowControl(s.FlowControl))];
    }
    return {};
}

bool Set_Property_Text(TComPortSettings &s, TComProperty property, std::string_view text) {
    if (property == TComProperty::cpPort) {
        // Any text is taken as the port name, including an empty one.
        s.Port = std::string(text);
        return true;
    }
    const int i = Find_Entry(Property_Entries(property), text);
    if (i < 0)
        return false;
    switch (property) {
    case TComProperty::cpPort: break;
    case TComProperty::cpBaudRate: s.BaudRate = static_cast<TBaudRate>(i); break;
    case TComProperty::cpDataBits: s.DataBits = static_cast<TDataBits>(i); break;
    case TComProperty::cpStopBits: s.StopBits = static_cast<TStopBits>(i); break;
    case TComProperty::cpParity: s.Parity = static_cast<TParityBits>(i); break;
    case TComProperty::cpFlowControl:
        // Choosing "Custom" leaves the flow settings unchanged.
        Set_FlowControl(s.FlowControl, static_cast<TFlowControl>(i));
        break;
    }
    return true;
}

std::string Property_Input_Text(const TComPortSettings &s, TComProperty property) {
    // A custom rate shows its number, e.g. 250000, instead of "Custom".
    if (property == TComProperty::cpBaudRate && s.BaudRate == TBaudRate::brCustom)
        return std::to_string(s.CustomBaudRate);
    return Property_Text(s, property);
}

bool Set_Property_Input(TComPortSettings &s, TComProperty property, std::string_view text) {
    // Entries win first: "9600" gives br9600, and "custom" selects brCustom with the old
    // CustomBaudRate kept.
    if (Set_Property_Text(s, property, text))
        return true;
    if (property != TComProperty::cpBaudRate)
        return false;
    std::int32_t rate = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // from_chars refuses blanks, a sign of '+' and trailing text, so "250000" becomes a custom
    // rate while "9600x", "0" and " 250000" are refused and nothing changes.
    if (ec != std::errc() || end != text.data() + text.size() || rate < 1 || rate > 100000000)
        return false;
    s.BaudRate = TBaudRate::brCustom;
    s.CustomBaudRate = rate;
    return true;
}

} // namespace tarn
