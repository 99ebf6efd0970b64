// The two built-in templates. They are program data and go into the editor exactly as they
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

} // namespace tarn
