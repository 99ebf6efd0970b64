// tarnscript: --repeat 3
// The program strings keep their values across runs; the script's globals start anew.
var g;
begin
  Result := VarIsNull(g);
  g := 'set';
  CODE_Recv_Buf := CODE_Recv_Buf + 'r';
  CODE_Send_Buf := CODE_Send_Buf + 's';
  CODE_Buffer := CODE_Buffer + 'b';
  ShowMessage(CODE_Recv_Buf + CODE_Send_Buf + CODE_Buffer);
end.
