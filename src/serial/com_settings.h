#pragma once
// The line settings of the one port the program talks to, and the texts the setting
// combos and ComPort.ini use for them. No Qt: the port classes map these onto a device.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

enum class TBaudRate {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
    br38400, br56000, br57600, br115200, br128000, br256000
};
enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
// What the flow-control combo offers; fcCustom leaves the four line settings as they are.
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };

enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake };
enum class TDTRFlowControl { dtrDisable, dtrEnable };

// The port's actual flow-control state; TFlowControl is only a name for some of them.
struct TComFlowControl {
    TRTSFlowControl FlowControl = TRTSFlowControl::rtsDisable; // RTS control
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    bool XonXoffIn = false;
    bool XonXoffOut = false;
    bool operator==(const TComFlowControl &) const = default;
};

struct TComPortSettings {
    std::string Port = "COM5";
    TBaudRate BaudRate = TBaudRate::br9600;
    std::int32_t CustomBaudRate = 9600; // used only with brCustom
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TParityBits Parity = TParityBits::prNone;
    TComFlowControl FlowControl;
    bool operator==(const TComPortSettings &) const = default;

    // The rate the device runs at: the listed rate, or CustomBaudRate for brCustom.
    std::int32_t effectiveBaudRate() const;
};

// Sets the four line settings a flow-control entry stands for (fcCustom: none of them).
void Set_FlowControl(TComFlowControl &flow, TFlowControl choice);
// Names the actual state: Hardware, Software or None only on an exact match, else Custom.
TFlowControl Get_FlowControl(const TComFlowControl &flow);

// The five settings the combos Combo2..Combo6 show, in that order; Combo1 is the port.
enum class TComProperty { cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };
inline constexpr std::array<TComProperty, 6> kComProperties = {
    TComProperty::cpPort, TComProperty::cpBaudRate, TComProperty::cpDataBits,
    TComProperty::cpStopBits, TComProperty::cpParity, TComProperty::cpFlowControl};

// The fixed entries of a setting combo in display order (empty for the port: enumerated).
const std::vector<std::string> &Property_Entries(TComProperty property);
// The entry text of the setting's current value ("9600", "1.5", "Custom", the port name).
std::string Property_Text(const TComPortSettings &settings, TComProperty property);
// Sets the value named by an entry text, matched without regard to ASCII case. Returns
// false and changes nothing when the text names no entry (a port name is always taken).
bool Set_Property_Text(TComPortSettings &settings, TComProperty property, std::string_view text);

// What a setting's combo shows and takes when the user may type: as above, except that a
// custom baud rate shows as its number, and a typed whole number of bits per second that
// is not an entry becomes a custom rate (1 to 100 000 000).
std::string Property_Input_Text(const TComPortSettings &settings, TComProperty property);
bool Set_Property_Input(TComPortSettings &settings, TComProperty property, std::string_view text);

bool Same_Text_IgnoreCase(std::string_view a, std::string_view b);

} // namespace tarn
