// The demo device played by a script, for a test rig without the device:
//   tarnscript --port /dev/ttyUSB0 --timer 1000 simulate_demo_device.pas
// Every received byte is a command, answered in the order the commands came, whatever
// blocks they arrived in; Timer_Function sends a reading every period unless paused.
// The counter, the reading phase and the paused flag live in the program strings, which
// keep their values from one block to the next.

// AA 55 <type> <d1> <d2> <d3> <checksum>, the checksum being the XOR of the four.
function Frame(T, D1, D2, D3: Integer): TBytes;
var
  R: TBytes;
begin
  SetLength(R, 7);
  R[0] := $AA;
  R[1] := $55;
  R[2] := T;
  R[3] := D1;
  R[4] := D2;
  R[5] := D3;
  R[6] := T xor D1 xor D2 xor D3;
  Result := R;
end;

// A type 01 reading: the counter, then a temperature in tenths of a degree (big-endian)
// that climbs from 23.0 to 27.9 and starts again.
function Reading: TBytes;
var
  Counter, Phase, Tenths: Integer;
begin
  Counter := StrToIntDef(CODE_Buffer, 0);
  Phase := StrToIntDef(CODE_Send_Buf, 0);
  Tenths := 230 + Phase mod 50;
  Result := Frame($01, Counter, Tenths div 256, Tenths mod 256);
  CODE_Buffer := IntToStr((Counter + 1) mod 256);
  CODE_Send_Buf := IntToStr(Phase + 1);
end;

procedure AddFrame(var R: TBytes; F: TBytes);
var
  N, I: Integer;
begin
  N := BytesLength(R);
  SetLength(R, N + 7);
  for I := 0 to 6 do
    R[N + I] := F[I];
end;

function COM_Receive(B)
var
  R: TBytes;
  I, C: Integer;
begin
  SetLength(R, 0);
  for I := 0 to BytesLength(B) - 1 do
  begin
    C := B[I];
    case C of
      $10: AddFrame(R, Frame($90, 1, 0, 0));
      $11: begin
             CODE_Recv_Buf := 'paused';
             AddFrame(R, Frame($91, 0, 0, 0));
           end;
      $12: begin
             CODE_Recv_Buf := '';
             AddFrame(R, Frame($92, 0, 0, 0));
           end;
      $13: begin
             CODE_Buffer := '0';
             AddFrame(R, Frame($93, 0, 0, 0));
           end;
      $14: AddFrame(R, Reading);
    else
      AddFrame(R, Frame($EE, C, 0, 0));
    end;
  end;
  Result := R;
end;

function Timer_Function;
var
  R: TBytes;
begin
  if CODE_Recv_Buf = 'paused' then
    SetLength(R, 0)
  else
    R := Reading;
  Result := R;
end;
