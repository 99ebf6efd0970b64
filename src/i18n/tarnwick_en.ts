<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TUi</name>
    <message>
        <source>“Quessa” 可编程串口调试工具</source>
        <translation>“Quessa” Programmable Serial Port Debugger</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>版权：</source>
        <translation>Copyright:</translation>
    </message>
    <message>
        <source>© 2026 Tarnwick 开发组 保留所有权利</source>
        <translation>© 2026 The Tarnwick developers. All rights reserved.</translation>
    </message>
    <message>
        <source>作者：</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Tarnwick 开发组</source>
        <translation>The Tarnwick developers</translation>
    </message>
    <message>
        <source>见项目主页</source>
        <translation>See the home page</translation>
    </message>
    <message>
        <source>构建：</source>
        <translation>Build:</translation>
    </message>
    <message>
        <source>出错啦</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>保存帮助文件</source>
        <translation>Save the help file</translation>
    </message>
    <message>
        <source>帮助文件(*.PDF)</source>
        <translation>Help file (*.PDF)</translation>
    </message>
    <message>
        <source>显示ANSI字符串</source>
        <translation>Show as ANSI text</translation>
    </message>
    <message>
        <source>显示Unicode字符串</source>
        <translation>Show as Unicode text</translation>
    </message>
    <message>
        <source>显示UTF8字符串</source>
        <translation>Show as UTF-8 text</translation>
    </message>
    <message>
        <source>发送HEX</source>
        <translation>Send HEX</translation>
    </message>
    <message>
        <source>按 ANSI 编码发送</source>
        <translation>Send ANSI</translation>
    </message>
    <message>
        <source>按 Unicode 编码发送</source>
        <translation>Send as Unicode</translation>
    </message>
    <message>
        <source>按 UTF8 编码发送</source>
        <translation>Send as UTF-8</translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation>Send File</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open Port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close Port</translation>
    </message>
    <message>
        <source>帮助说明</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>串口参数设置</source>
        <translation>Port Settings</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>数据位:</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>停止位:</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>校验位：</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>流控制：</source>
        <translation>Flow:</translation>
    </message>
    <message>
        <source>双击刷新当前计算机串口</source>
        <translation>Double-click to refresh this computer&apos;s serial ports</translation>
    </message>
    <message>
        <source>查找电脑当前可用串口</source>
        <translation>Find this computer&apos;s available serial ports</translation>
    </message>
    <message>
        <source>编程回复</source>
        <translation>Script reply</translation>
    </message>
    <message>
        <source>串口已打开</source>
        <translation>Port open</translation>
    </message>
    <message>
        <source>正在发送</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>正在接收</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>Tarnwick 串口调试</source>
        <translation>Tarnwick serial debugging</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>发 送 输 入</source>
        <translation>S E N D</translation>
    </message>
    <message>
        <source>HEX 字符串</source>
        <translation>HEX</translation>
    </message>
    <message>
        <source>由于皮肤bug,请使用鼠标右键菜单</source>
        <translation>The other encodings and the file send are also in the right-click menu</translation>
    </message>
    <message>
        <source>自动换行</source>
        <translation>CR LF</translation>
    </message>
    <message>
        <source>定时发送</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>交 互 监 测</source>
        <translation>M O N I T O R</translation>
    </message>
    <message>
        <source>显示列宽：</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>双击清除发送计数</source>
        <translation>Double-click to reset the sent count</translation>
    </message>
    <message>
        <source>双击清除接收计数</source>
        <translation>Double-click to reset the received count</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Save Data</translation>
    </message>
    <message>
        <source>串口交互监测 </source>
        <translation>Port Monitor </translation>
    </message>
    <message>
        <source>程序编辑区</source>
        <translation>Script Editor</translation>
    </message>
    <message>
        <source>&quot;Quessa&quot; 可编程串口调试工具 Tarnwick  V</source>
        <translation>&quot;Quessa&quot; Programmable Serial Port Debugger Tarnwick  V</translation>
    </message>
    <message>
        <source>端口无法关闭，可能已经不存在！<byte value="xd"/>
</source>
        <translation>The port cannot be closed; it may no longer exist!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>太着急啦</source>
        <translation>Script Error</translation>
    </message>
    <message>
        <source>调试Timer_Function函数出口字节流 R: </source>
        <translation>Timer_Function debug run, result R: </translation>
    </message>
    <message>
        <source>着急啦</source>
        <translation>Nothing to Send</translation>
    </message>
    <message>
        <source>调试函数入口字节流 B: <byte value="xd"/>
</source>
        <translation>Debug run, input bytes B: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>调试函数出口字节流 R: <byte value="xd"/>
</source>
        <translation>Debug run, result R: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>调试Timer_Function函数出口字节流 R: <byte value="xd"/>
</source>
        <translation>Timer_Function debug run, result R: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>执行Script错误: </source>
        <translation>Script error: </translation>
    </message>
    <message>
        <source>当前可用串口已经刷新成功！</source>
        <translation>The list of available serial ports has been refreshed!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source> 端口无法打开或者已经不存在！<byte value="xd"/>
</source>
        <translation> cannot be opened or no longer exists!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source> 端口无法关闭，可能已经不存在！<byte value="xd"/>
</source>
        <translation> cannot be closed; the port may no longer exist!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source> 端口已经断开，可能已经不存在！<byte value="xd"/>
</source>
        <translation> was disconnected; the port may no longer exist!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>保存程序文件</source>
        <translation>Save the file</translation>
    </message>
    <message>
        <source>文本文件(*.TXT)|*.TXT</source>
        <translation>Text files (*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>信息已经成功保存在: </source>
        <translation>The data was saved in: </translation>
    </message>
    <message>
        <source>选择需要发送的文件</source>
        <translation>Choose the file to send</translation>
    </message>
    <message>
        <source>无法读取文件 </source>
        <translation>Cannot read the file </translation>
    </message>
    <message>
        <source>正在发送文件...</source>
        <translation>Sending the file...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已发送 %1 / %2 字节</source>
        <translation>Sent %1 of %2 bytes</translation>
    </message>
    <message>
        <source>*   编程请仔细阅读帮助说明！  *
</source>
        <translation>* Please read the help first *
</translation>
    </message>
    <message>
        <source>*      更多功能，等您挖掘     *
</source>
        <translation>*  More features await you!  *
</translation>
    </message>
    <message>
        <source>对应ANSI字符串: </source>
        <translation>As ANSI text: </translation>
    </message>
    <message>
        <source>对应Unicode字符串: </source>
        <translation>As Unicode text: </translation>
    </message>
    <message>
        <source>对应UTF8字符串: </source>
        <translation>As UTF-8 text: </translation>
    </message>
    <message>
        <source>HEX字节: </source>
        <translation>HEX bytes: </translation>
    </message>
    <message>
        <source>无法保存文件 </source>
        <translation>Cannot save the file </translation>
    </message>
    <message>
        <source>没有可供发送的HEX字符串！</source>
        <translation>There is no HEX string to send!</translation>
    </message>
    <message>
        <source>发送字符串包含有非法的HEX字符或者格式不正确！</source>
        <translation>The text to send contains characters that are not hex, or is badly formed!</translation>
    </message>
    <message>
        <source>没有可供发送的ANSI字符串！</source>
        <translation>There is no ANSI text to send!</translation>
    </message>
    <message>
        <source>没有可供发送的UniCode字符串！</source>
        <translation>There is no Unicode text to send!</translation>
    </message>
    <message>
        <source>没有可供发送的UTF8字符串！</source>
        <translation>There is no UTF-8 text to send!</translation>
    </message>
    <message>
        <source>上一个错误提示打开期间，又有 %1 个数据块的脚本运行出错，最后一个错误：<byte value="xd"/>
</source>
        <translation>While the previous error message was open, the script failed on %1 more data blocks; the last error:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Scriper 文件(*.SRT)|*.SRT|文本文件(*.TXT)| *.TXT</source>
        <translation>Script files (*.SRT)|*.SRT|Text files (*.TXT)| *.TXT</translation>
    </message>
    <message>
        <source>Scriper 文件(*.SRT)|*.SRT| 文本文件(*.TXT)|*.TXT</source>
        <translation>Script files (*.SRT)|*.SRT| Text files (*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>1. 接收串口数据处理函数</source>
        <translation>1. Receive handler</translation>
    </message>
    <message>
        <source>2. 接收串口数据处理函数-连续</source>
        <translation>2. Receive handler - continuous</translation>
    </message>
    <message>
        <source>装载程序</source>
        <translation>Load Script</translation>
    </message>
    <message>
        <source>保存程序</source>
        <translation>Save Script</translation>
    </message>
    <message>
        <source>常用模板选择</source>
        <translation>Choose a template</translation>
    </message>
    <message>
        <source>调试运行</source>
        <translation>Debug Run</translation>
    </message>
    <message>
        <source>常用模板：</source>
        <translation>Templates:</translation>
    </message>
    <message>
        <source>函数名称：</source>
        <translation>Routine:</translation>
    </message>
    <message>
        <source>可编程定时控制器</source>
        <translation>Programmable timer</translation>
    </message>
    <message>
        <source>打开程序文件</source>
        <translation>Open a script file</translation>
    </message>
    <message>
        <source>模拟器文件已经成功保存: </source>
        <translation>The script file was saved: </translation>
    </message>
    <message>
        <source>恭喜</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>可直接输入自定义波特率</source>
        <translation>A custom baud rate can be typed in</translation>
    </message>
    <message>
        <source>无法创建捕获文件 %1：%2</source>
        <translation>Cannot create the capture file %1: %2</translation>
    </message>
    <message>
        <source>文件已不存在（所在文件夹可能已被删除或移走）</source>
        <translation>The file no longer exists (its folder may have been removed or moved)</translation>
    </message>
    <message>
        <source>捕获已停止：无法写入 %1<byte value="xd"/>
%2</source>
        <translation>Capture stopped: cannot write %1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>最近发送过的内容（Ctrl+↑ / Ctrl+↓）</source>
        <translation>Recently sent texts (Ctrl+Up / Ctrl+Down)</translation>
    </message>
    <message>
        <source>（还没有发送过内容）</source>
        <translation>(nothing sent yet)</translation>
    </message>
    <message>
        <source>请输入要查找的内容</source>
        <translation>Type what to find</translation>
    </message>
    <message>
        <source>HEX 查找内容必须是成对的十六进制数字（如 AA 55）</source>
        <translation>A HEX search needs pairs of hex digits (such as AA 55)</translation>
    </message>
    <message>
        <source>…… 已丢弃最早的 %1 字节 ……</source>
        <translation>…… the oldest %1 bytes were dropped ……</translation>
    </message>
    <message>
        <source>捕获: %1 B</source>
        <translation>Capture: %1 B</translation>
    </message>
    <message>
        <source>捕获: %1 KiB</source>
        <translation>Capture: %1 KiB</translation>
    </message>
    <message>
        <source>捕获: %1 MiB</source>
        <translation>Capture: %1 MiB</translation>
    </message>
    <message>
        <source>显示时间戳</source>
        <translation>Show timestamps</translation>
    </message>
    <message>
        <source>滚动锁定（上翻时停止跟随）</source>
        <translation>Scroll lock (stop following while scrolled up)</translation>
    </message>
    <message>
        <source>查找...</source>
        <translation>Find...</translation>
    </message>
    <message>
        <source>开始捕获到文件...</source>
        <translation>Start capture to file...</translation>
    </message>
    <message>
        <source>正在捕获到文件</source>
        <translation>Capturing to a file</translation>
    </message>
    <message>
        <source>停止捕获</source>
        <translation>Stop capture</translation>
    </message>
    <message>
        <source>捕获到文件</source>
        <translation>Capture to file</translation>
    </message>
    <message>
        <source>原始字节 (*.bin);;文本行：时间、方向、HEX (*.txt)</source>
        <translation>Raw bytes (*.bin);;Text lines: time, direction, hex (*.txt)</translation>
    </message>
    <message>
        <source>已锁定视图：之后新增 %1 行（%2 字节） · 按 End 或单击此处回到末尾</source>
        <translation>View held: %1 new lines (%2 bytes) since · press End or click here to follow again</translation>
    </message>
    <message>
        <source>查找：</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>AA 55 或文字</source>
        <translation>AA 55 or text</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>数据曲线</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>3. 演示设备数据曲线</source>
        <translation>3. Plot the demo device</translation>
    </message>
    <message>
        <source>时间范围：</source>
        <translation>Time span:</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>显示最近多少秒的数据，0 为全部数据</source>
        <translation>How many recent seconds to show; 0 shows every point</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>暂停时数据照常记录</source>
        <translation>Points are still recorded while paused</translation>
    </message>
    <message>
        <source>复位缩放</source>
        <translation>Reset Zoom</translation>
    </message>
    <message>
        <source>用鼠标框选放大，右键缩小</source>
        <translation>Drag a box to zoom in, right-click to zoom out</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出PNG</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>%1：%2  %3</source>
        <translation>%1: %2  %3</translation>
    </message>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>导出曲线数据</source>
        <translation>Export the plotted points</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出曲线图片</source>
        <translation>Export the plot as a picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>没有程序代码可供执行！</source>
        <translation>There is no script code to run!</translation>
    </message>
    <message>
        <source>无法打开网址 %1：系统中没有可以打开网页的浏览器。请安装浏览器后再试，或在其他设备上打开这个网址。</source>
        <translation>Cannot open the address %1: there is no web browser on this system. Install one and try again, or open the address on another device.</translation>
    </message>
    <message>
        <source>无法打开帮助文件：系统中没有可以打开 PDF 文件的程序。请安装 PDF 阅读器后再试。<byte value="xd"/>
帮助文件在：%1</source>
        <translation>Cannot open the help file: there is no program on this system that opens PDF files. Install a PDF reader and try again.<byte value="xd"/>
The help file is at: %1</translation>
    </message>
    <message>
        <source>没有选择串口</source>
        <translation>No port chosen</translation>
    </message>
    <message>
        <source>（系统原因：%1）</source>
        <translation> (system reason: %1)</translation>
    </message>
    <message>
        <source>找不到串口设备 %1%2。设备可能已经拔出，请检查连接后重试。</source>
        <translation>Serial device %1 not found%2. It may have been unplugged; check the connection and try again.</translation>
    </message>
    <message>
        <source>串口 %1 正被其他程序占用%2。请先关闭正在使用它的程序，再打开串口。</source>
        <translation>Port %1 is in use by another program%2. Close the program that uses it, then open the port.</translation>
    </message>
    <message>
        <source>没有权限打开串口 %1%2。</source>
        <translation>No permission to open port %1%2. </translation>
    </message>
    <message>
        <source>请向管理员申请该设备的读写权限。</source>
        <translation>Ask the administrator for read and write access to the device.</translation>
    </message>
    <message>
        <source>该设备属于用户组 “%1”：请把当前用户加入该组（sudo usermod -aG %1 $USER），然后注销并重新登录。</source>
        <translation>The device belongs to the group &quot;%1&quot;: add your user to it (sudo usermod -aG %1 $USER), then log out and in again.</translation>
    </message>
    <message>
        <source>串口 %1 已经打开%2。</source>
        <translation>Port %1 is already open%2.</translation>
    </message>
    <message>
        <source>串口 %1 不支持所选的设置%2。请换一种设置再打开。</source>
        <translation>Port %1 does not support the chosen settings%2. Choose other settings and open it again.</translation>
    </message>
    <message>
        <source>串口 %1 已经断开或不可用%2。</source>
        <translation>Port %1 was disconnected or is unavailable%2.</translation>
    </message>
    <message>
        <source>写串口 %1 失败%2。</source>
        <translation>Writing to port %1 failed%2.</translation>
    </message>
    <message>
        <source>读串口 %1 失败%2。</source>
        <translation>Reading from port %1 failed%2.</translation>
    </message>
    <message>
        <source>串口 %1 操作超时%2。</source>
        <translation>Port %1 timed out%2.</translation>
    </message>
    <message>
        <source>串口 %1 没有打开。</source>
        <translation>Port %1 is not open.</translation>
    </message>
    <message>
        <source>串口 %1 出错%2。</source>
        <translation>Port %1 failed%2.</translation>
    </message>
    <message>
        <source>，%1 字节留在串口缓冲区，设备恢复接收后发出</source>
        <translation>, %1 bytes wait in the port&apos;s buffer and go out when the device reads again</translation>
    </message>
    <message>
        <source>，其余 %1 字节没有发送</source>
        <translation>, the other %1 bytes were not sent</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>写串口 %1 超时：设备 %2 秒内没有接收数据。<byte value="xd"/>
</source>
        <translation>Writing to port %1 timed out: the device took no data for %2 seconds.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>串口 %1 在本系统上不能设置%2，串口没有打开。请改选 %3。</source>
        <translation>Port %1 cannot be set to%2 on this system; the port was not opened. Choose%3 instead.</translation>
    </message>
    <message>
        <source> 1.5 个停止位</source>
        <translation> 1.5 stop bits</translation>
    </message>
    <message>
        <source> 1 或 2 个停止位</source>
        <translation> 1 or 2 stop bits</translation>
    </message>
    <message>
        <source>脚本正在运行。<byte value="xd"/>
停止脚本并关闭窗口吗？</source>
        <translation>A script is running.<byte value="xd"/>
Stop the script and close the window?</translation>
    </message>
    <message>
        <source>主程序</source>
        <translation>Main block</translation>
    </message>
    <message>
        <source>脚本运行中… 按 Esc 或 Ctrl+Break 停止</source>
        <translation>Script running… press Esc or Ctrl+Break to stop</translation>
    </message>
    <message>
        <source>就绪（运行期间跳过定时 %1 次）</source>
        <translation>Ready (%1 timer ticks skipped during runs)</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>单步跳过</source>
        <translation>Step Over</translation>
    </message>
    <message>
        <source>单步进入</source>
        <translation>Step Into</translation>
    </message>
    <message>
        <source>跳出函数</source>
        <translation>Step Out</translation>
    </message>
    <message>
        <source>运行到光标</source>
        <translation>Run to Cursor</translation>
    </message>
    <message>
        <source>第 %1 行及以后没有可执行代码</source>
        <translation>No code to run on line %1 or after it</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>切换断点</source>
        <translation>Toggle Breakpoint</translation>
    </message>
    <message>
        <source>调试编程回复</source>
        <translation>Debug Script Reply</translation>
    </message>
    <message>
        <source>下一个收到的数据块在调试器中运行（停在 COM_Receive 的第一行）</source>
        <translation>The next received block runs under the debugger (paused on the first line of COM_Receive)</translation>
    </message>
    <message>
        <source>添加监视</source>
        <translation>Add Watch</translation>
    </message>
    <message>
        <source>表达式：</source>
        <translation>Expression:</translation>
    </message>
    <message>
        <source>删除监视</source>
        <translation>Remove Watch</translation>
    </message>
    <message>
        <source>监视表达式</source>
        <translation>Watch expression</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Current value</translation>
    </message>
    <message>
        <source>局部变量与参数</source>
        <translation>Locals and arguments</translation>
    </message>
    <message>
        <source>调用栈</source>
        <translation>Call stack</translation>
    </message>
    <message>
        <source>已删除第 %1 行的断点</source>
        <translation>Breakpoint on line %1 removed</translation>
    </message>
    <message>
        <source>第 %1 行及以后没有可执行代码，断点未设置</source>
        <translation>No code on line %1 or after it; no breakpoint set</translation>
    </message>
    <message>
        <source>断点设在第 %1 行</source>
        <translation>Breakpoint set on line %1</translation>
    </message>
    <message>
        <source>第 %1 行没有代码，断点移到第 %2 行</source>
        <translation>No code on line %1; the breakpoint moved to line %2</translation>
    </message>
    <message>
        <source>〈表达式有误〉</source>
        <translation>&lt;bad expression&gt;</translation>
    </message>
    <message>
        <source>〈求值出错〉</source>
        <translation>&lt;evaluation failed&gt;</translation>
    </message>
    <message>
        <source>〈不可用〉</source>
        <translation>&lt;not available&gt;</translation>
    </message>
    <message>
        <source>已暂停于第 %1 行</source>
        <translation>Paused on line %1</translation>
    </message>
    <message>
        <source>运行中…</source>
        <translation>Running…</translation>
    </message>
    <message>
        <source>%1  第 %2 行</source>
        <translation>%1  line %2</translation>
    </message>
    <message>
        <source>第 %1 行运行出错：%2
按 F9 继续（报告错误）或停止</source>
        <translation>Runtime error on line %1: %2
Press F9 to continue (the error is reported) or stop</translation>
    </message>
    <message>
        <source>脚本运行或暂停期间，编程回复队列已满（最多 %1 个数据块），有 %2 个数据块没有回复。</source>
        <translation>While the script ran or was paused the reply queue was full (at most %1 blocks); %2 blocks got no reply.</translation>
    </message>
</context>
</TS>
