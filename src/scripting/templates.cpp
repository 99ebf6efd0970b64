// The built-in templates. The first two are program data and go into the editor exactly as they
// stand: trailing blanks and comment typos ("Timer_Funcion", "倒叙") included.
#include "scripting/templates.h"

namespace tarn {

namespace {

// "1. 接收串口数据处理函数": COM_Receive answers a block with its bytes in reverse order.
const char16_t *const kReceiveHead[] = {
    u"//处理串口接收到的数据函数",
    u"// 函数名称：COM_Receive  此名称必须固定，不可以更改",
    u"//入口参数: B 串口接收到的字节流",
    u"//出口参数: 经过处理的字节流",
    u"//函数功能: 该函数把收到的字节流进行倒序排列输出",
    u"function COM_Receive(B)",
    u"var",
    u" len : integer; //记录接收到的数据长度",
    u" i : integer;   //临时变量",
    u" R : TBytes; ",
    u"begin",
    u"  len := BytesLength(B);  //取得接收到的数据的字节长度",
    u"  //showmessage('接收到数据长度: ' + inttostr(len)); //显示接收到的数据产固定",
    u"  //showmessage('接收到的数据: ' + ToHex_BYTE(B));  // 显示接收到的数据",
    u"  To_Log('接收到数据长度: ' + inttostr(len)); ",
    u"  To_Log(ToHex_BYTE(B)); ",
    u"  //将接收到的字节流倒序排列后返回去",
    u"  //创建一个返回的字节流，长度和接收的一样",
    u"  SetLength(R,len);",
    u"  //进行倒叙排列",
    u"  for i := 0 to len - 1 do ",
    u"    begin",
    u"      R[i] := B[len - 1 - i];",
    u"    end;",
    u"  //返回处理后的结果",
    u"  Result := R;",
    u"  To_Log(ToHex_BYTE(R)); ",
    u"  //showmessage('返回的数据: ' + ToHex_BYTE(R));  // 显示接处理后的数据",
    u"end;",
};

// "2. 接收串口数据处理函数-连续": COM_Receive collects blocks in CODE_Recv_Buf until 30 bytes.
const char16_t *const kContinuousHead[] = {
    u"//处理串口接收到的数据函数 -- 连续",
    u"// 函数名称：COM_Receive  此名称必须固定，不可以更改",
    u"//入口参数: B 串口本次接收到的字节流",
    u"//出口参数: 经过处理的字节流",
    u"//CODE_Recv_Buf 字符串变量是静态的，一直可以保存以前接收数据的一个公用变量",
    u"function COM_Receive(B)",
    u"var",
    u" lenB,lenCB : integer; //记录接收到的数据长度",
    u" i : integer;   //临时变量",
    u" R : TBytes; ",
    u"begin",
    u"  lenB := BytesLength(B);  //取得接收到的数据的字节长度",
    u"  R := strToHEXByte(CODE_Recv_Buf);",
    u"  lenCB := BytesLength(R);  //取得接收到的数据的字节长度",
    u"  SetLength(R,lenCB + lenB);",
    u"  //进行数据末尾增加",
    u"  for i := 0 to lenB - 1 do ",
    u"    begin",
    u"      R[i + lenCB] := B[i];",
    u"    end;",
    u"  lenCB := BytesLength(R);  //取得接收到的数据的字节总长度",
    u"  if lenCB >= 30 then ",
    u"   begin",
    u"     To_Log(ToHex_BYTE(R));",
    u"     Result := R;",
    u"     CODE_Recv_Buf := '';",
    u"     Exit;",
    u"   end;",
    u"  //累计接收到的数据",
    u"  CODE_Recv_Buf := CODE_Recv_Buf + ToHex_BYTE(B);",
    u"  To_Log(ToHex_BYTE(B)); ",
    u"  To_Log(ToHex_BYTE(R)); ",
    u"  SetLength(B,0);",
    u"  Result := B;",
    u"end;",
};

// Both templates end with the same Timer_Function block, preceded by an empty line.
const char16_t *const kTimerTail[] = {
    u"",
    u"//  **************************************",
    u"//函数名称：Timer_Funcion 此名称必须固定，不可以更改;",
    u"//入口参数：无 无需理会入口参数",
    u"//出口参数：定时器输出给串口的字节流 R",
    u"//函数功能：直接输出$41 $42两个字节流 R",
    u"//  **************************************",
    u"function Timer_Function;",
    u"var",
    u"  R : TBytes;",
    u"begin",
    u"  SetLength(R,2);",
    u"  R[0] := $41;",
    u"  R[1] := $42;",
    u"  Result := R;",
    u"  To_Log(ToHex_BYTE(R));",
    u"end;",
};

// "3. 演示设备数据曲线": COM_Receive decodes the demo device's readings (AA 55 01 counter
// temperature-high temperature-low checksum) and plots the temperature and the counter;
// Timer_Function asks the device for a reading at once ($14). Frames may be split across
// blocks: the bytes not yet making a whole frame wait in CODE_Recv_Buf.
const char16_t *const kDemoPlot[] = {
    u"//演示设备数据曲线：把演示设备的读数画到“数据曲线”页",
    u"// 函数名称：COM_Receive  此名称必须固定，不可以更改",
    u"//入口参数: B 串口本次接收到的字节流",
    u"//出口参数: 空字节流，不回复设备",
    u"//读数帧: AA 55 01 计数 温度高字节 温度低字节 校验",
    u"//校验 = 类型 xor 计数 xor 温度高字节 xor 温度低字节；温度以 0.1 度为单位",
    u"//CODE_Recv_Buf 保存还没有凑成整帧的字节，下次接收时接着处理",
    u"function COM_Receive(B)",
    u"var",
    u" R, Rest : TBytes;",
    u" lenB, lenR, i, j, t : integer;",
    u"begin",
    u"  lenB := BytesLength(B);",
    u"  R := strToHEXByte(CODE_Recv_Buf);",
    u"  lenR := BytesLength(R);",
    u"  SetLength(R, lenR + lenB);",
    u"  for i := 0 to lenB - 1 do",
    u"    R[lenR + i] := B[i];",
    u"  lenR := lenR + lenB;",
    u"  i := 0;",
    u"  while i + 7 <= lenR do",
    u"  begin",
    u"    if (R[i] = $AA) and (R[i + 1] = $55) and",
    u"       ((R[i + 2] xor R[i + 3] xor R[i + 4] xor R[i + 5]) = R[i + 6]) then",
    u"    begin",
    u"      if R[i + 2] = $01 then",
    u"      begin",
    u"        t := R[i + 4] * 256 + R[i + 5];",
    u"        if t >= 32768 then t := t - 65536;  //负温度",
    u"        Plot('温度', t / 10);",
    u"        Plot('计数', R[i + 3]);",
    u"      end;",
    u"      i := i + 7;",
    u"    end",
    u"    else",
    u"      i := i + 1;  //不是帧头或校验不对，向后找下一个帧头",
    u"  end;",
    u"  //剩下不足一帧的字节留到下次",
    u"  SetLength(Rest, lenR - i);",
    u"  for j := 0 to lenR - i - 1 do",
    u"    Rest[j] := R[i + j];",
    u"  CODE_Recv_Buf := ToHex_BYTE(Rest);",
    u"  SetLength(B, 0);",
    u"  Result := B;",
    u"end;",
    u"",
    u"//  **************************************",
    u"//函数名称：Timer_Function 此名称必须固定，不可以更改",
    u"//出口参数：定时器输出给串口的字节流 R",
    u"//函数功能：发送 $14，请演示设备立即发送一帧读数",
    u"//  **************************************",
    u"function Timer_Function;",
    u"var",
    u"  R : TBytes;",
    u"begin",
    u"  SetLength(R,1);",
    u"  R[0] := $14;",
    u"  Result := R;",
    u"end;",
};

template <std::size_t N>
void appendLines(UString &out, const char16_t *const (&lines)[N]) {
    for (const char16_t *line : lines) {
        out += line;
        out += u"\r\n";
    }
}

} // namespace

UString Template_Receive() {
    UString text;
    appendLines(text, kReceiveHead);
    appendLines(text, kTimerTail);
    return text;
}

UString Template_ReceiveContinuous() {
    UString text;
    appendLines(text, kContinuousHead);
    appendLines(text, kTimerTail);
    return text;
}

UString Template_DemoPlot() {
    UString text;
    appendLines(text, kDemoPlot);
    return text;
}

} // namespace tarn
