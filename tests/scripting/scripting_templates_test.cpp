// The templates go into the editor exactly: compared byte for byte with their texts.
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarn {
namespace {

// Expected UTF-8 bytes of Template_Receive, with every line ending in CR LF. Its COM_Receive
// script logs the received length and hex, then returns the bytes in reverse order: R[i] takes
// B[len - 1 - i], so 01 02 03 comes back as 03 02 01. Its Timer_Function returns two fixed bytes.
// Any change to the template's text has to be made here too, byte for byte.
const char8_t kReceive[] =
    u8"//处理串口接收到的数据函数\r\n"
    u8"// 函数名称：COM_Receive  此名称必须固定，不可以更改\r\n"
    u8"//入口参数: B 串口接收到的字节流\r\n"
    u8"//出口参数: 经过处理的字节流\r\n"
    u8"//函数功能: 该函数把收到的字节流进行倒序排列输出\r\n"
    u8"function COM_Receive(B)\r\n"
    u8"var\r\n"
    u8" len : integer; //记录接收到的数据长度\r\n"
    u8" i : integer;   //临时变量\r\n"
    u8" R : TBytes; \r\n"
    u8"begin\r\n"
    u8"  len := BytesLength(B);  //取得接收到的数据的字节长度\r\n"
    u8"  //showmessage('接收到数据长度: ' + inttostr(len)); //显示接收到的数据产固定\r\n"
    u8"  //showmessage('接收到的数据: ' + ToHex_BYTE(B));  // 显示接收到的数据\r\n"
    u8"  To_Log('接收到数据长度: ' + inttostr(len)); \r\n"
    u8"  To_Log(ToHex_BYTE(B)); \r\n"
    u8"  //将接收到的字节流倒序排列后返回去\r\n"
    u8"  //创建一个返回的字节流，长度和接收的一样\r\n"
    u8"  SetLength(R,len);\r\n"
    u8"  //进行倒叙排列\r\n"
    u8"  for i := 0 to len - 1 do \r\n"
    u8"    begin\r\n"
    u8"      R[i] := B[len - 1 - i];\r\n"
    u8"    end;\r\n"
    u8"  //返回处理后的结果\r\n"
    u8"  Result := R;\r\n"
    u8"  To_Log(ToHex_BYTE(R)); \r\n"
    u8"  //showmessage('返回的数据: ' + ToHex_BYTE(R));  // 显示接处理后的数据\r\n"
    u8"end;\r\n"
    u8"\r\n"
    u8"//  **************************************\r\n"
    u8"//函数名称：Timer_Funcion 此名称必须固定，不可以更改;\r\n"
    u8"//入口参数：无 无需理会入口参数\r\n"
    u8"//出口参数：定时器输出给串口的字节流 R\r\n"
    u8"//函数功能：直接输出$41 $42两个字节流 R\r\n"
    u8"//  **************************************\r\n"
    u8"function Timer_Function;\r\n"
    u8"var\r\n"
    u8"  R : TBytes;\r\n"
    u8"begin\r\n"
    u8"  SetLength(R,2);\r\n"
    u8"  R[0] := $41;\r\n"
    u8"  R[1] := $42;\r\n"
    u8"  Result := R;\r\n"
    u8"  To_Log(ToHex_BYTE(R));\r\n"
    u8"end;\r\n";

// Expected bytes of Template_ReceiveContinuous. COM_Receive decodes CODE_Recv_Buf back to bytes
// and appends B to them. If the total is at least 30, it returns the whole run and empties the
// buffer. Otherwise it adds B's hex to the buffer and returns an empty array. Example: 20 bytes
// already held plus 12 new gives 32, so all 32 are returned.
const char8_t kReceiveContinuous[] =
    u8"//处理串口接收到的数据函数 -- 连续\r\n"
    u8"// 函数名称：COM_Receive  此名称必须固定，不可以更改\r\n"
    u8"//入口参数: B 串口本次接收到的字节流\r\n"
    u8"//出口参数: 经过处理的字节流\r\n"
    u8"//CODE_Recv_Buf 字符串变量是静态的，一直可以保存以前接收数据的一个公用变量\r\n"
    u8"function COM_Receive(B)\r\n"
    u8"var\r\n"
    u8" lenB,lenCB : integer; //记录接收到的数据长度\r\n"
    u8" i : integer;   //临时变量\r\n"
    u8" R : TBytes; \r\n"
    u8"begin\r\n"
    u8"  lenB := BytesLength(B);  //取得接收到的数据的字节长度\r\n"
    u8"  R := strToHEXByte(CODE_Recv_Buf);\r\n"
    u8"  lenCB := BytesLength(R);  //取得接收到的数据的字节长度\r\n"
    u8"  SetLength(R,lenCB + lenB);\r\n"
    u8"  //进行数据末尾增加\r\n"
    u8"  for i := 0 to lenB - 1 do \r\n"
    u8"    begin\r\n"
    u8"      R[i + lenCB] := B[i];\r\n"
    u8"    end;\r\n"
    u8"  lenCB := BytesLength(R);  //取得接收到的数据的字节总长度\r\n"
    u8"  if lenCB >= 30 then \r\n"
    u8"   begin\r\n"
    u8"     To_Log(ToHex_BYTE(R));\r\n"
    u8"     Result := R;\r\n"
    u8"     CODE_Recv_Buf := '';\r\n"
    u8"     Exit;\r\n"
    u8"   end;\r\n"
    u8"  //累计接收到的数据\r\n"
    u8"  CODE_Recv_Buf := CODE_Recv_Buf + ToHex_BYTE(B);\r\n"
    u8"  To_Log(ToHex_BYTE(B)); \r\n"
    u8"  To_Log(ToHex_BYTE(R)); \r\n"
    u8"  SetLength(B,0);\r\n"
    u8"  Result := B;\r\n"
    u8"end;\r\n"
    u8"\r\n"
    u8"//  **************************************\r\n"
    u8"//函数名称：Timer_Funcion 此名称必须固定，不可以更改;\r\n"
    u8"//入口参数：无 无需理会入口参数\r\n"
    u8"//出口参数：定时器输出给串口的字节流 R\r\n"
    u8"//函数功能：直接输出$41 $42两个字节流 R\r\n"
    u8"//  **************************************\r\n"
    u8"function Timer_Function;\r\n"
    u8"var\r\n"
    u8"  R : TBytes;\r\n"
    u8"begin\r\n"
    u8"  SetLength(R,2);\r\n"
    u8"  R[0] := $41;\r\n"
    u8"  R[1] := $42;\r\n"
    u8"  Result := R;\r\n"
    u8"  To_Log(ToHex_BYTE(R));\r\n"
    u8"end;\r\n";

// Views the char8_t literal as plain chars so it can be compared with toUtf8's std::string.
// Construction stops at the first zero byte, and here that is the array's terminator.
std::string bytes(const char8_t *text) { return std::string(reinterpret_cast<const char *>(text)); }

// Counts only CR LF pairs, so a lone CR or a lone LF adds nothing. For example, "a\r\nb\r\n" gives
// 2 and empty text gives 0. The i + 1 < size bound keeps text[i + 1] inside the string.
std::size_t countLines(const UString &text) {
    std::size_t crlf = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        crlf += text[i] == u'\r' && text[i + 1] == u'\n';
    return crlf;
}

TEST(Templates, ReceiveIsExact) {
    const UString text = Template_Receive();
    EXPECT_EQ(toUtf8(text), bytes(kReceive));
    // 46 is the number of source lines in kReceive. The next two counts also equal 46, which rules
    // out any bare CR or bare LF.
    EXPECT_EQ(countLines(text), 46u);
    // Every break is CR LF, and the text ends with one.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 46);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\r'), 46);
    // Requires a break after the last "end;", so nothing can follow the final line.
    EXPECT_TRUE(text.ends_with(u"end;\r\n"));
}

TEST(Templates, ReceiveContinuousIsExact) {
    const UString text = Template_ReceiveContinuous();
    EXPECT_EQ(toUtf8(text), bytes(kReceiveContinuous));
    // kReceiveContinuous spans 52 lines. Its trailing break is already covered by the byte
    // comparison above.
    EXPECT_EQ(countLines(text), 52u);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 52);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\r'), 52);
}

TEST(Templates, ShareTheTimerFunctionBlock) {
    // Lines 36-52 of the second are lines 30-46 of the first.
    const UString receive = Template_Receive();
    const UString continuous = Template_ReceiveContinuous();
    // The tail begins at the blank line before the star banner and includes the Timer function's
    // name. That pins it to the one banner that opens the shared block, so each substr runs from
    // there to the end of the text.
    const UString tail = u"\r\n\r\n//  **************************************\r\n//函数名称：Timer_Funcion";
    // ASSERT ends the test here, because a failed find would pass npos to substr below and throw.
    ASSERT_NE(receive.find(tail), UString::npos);
    EXPECT_EQ(receive.substr(receive.find(tail)), continuous.substr(continuous.find(tail)));
}

} // namespace
} // namespace tarn
