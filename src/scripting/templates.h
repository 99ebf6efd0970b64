#pragma once
// The built-in script templates offered by the template combo of the script page.
#include "codec/ustring.h"

namespace tarn {

// Full texts, every line (the last included) ending with CR LF.
UString Template_Receive();           // "1. 接收串口数据处理函数"
UString Template_ReceiveContinuous(); // "2. 接收串口数据处理函数-连续"
UString Template_DemoPlot();          // "3. 演示设备数据曲线": plots the demo device's readings

} // namespace tarn
