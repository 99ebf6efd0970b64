// Loop bodies made of one statement (a constant or a sum stored into an element or a
// variable) followed by the loop's test or step, with the kinds and places where each
// goes the long way: shared and converted arrays, other index kinds, try blocks, overflow.
function ConstantsIntoElements;
var Flags, Copy, Ints, Grid, I, J;
begin
  Flags := VarArrayCreate([0, 9], 12);
  for I := 0 to 9 do
    Flags[I] := True;
  Copy := Flags;                  // shared: the store must copy, not write through
  J := 2;
  while J <= 9 do
  begin
    Flags[J] := False;
    J := J + 3;
  end;
  Ints := VarArrayCreate([1, 3], 3);
  for I := 1 to 3 do
    Ints[I] := True;              // converted to the Integer element type
  Grid := VarArrayCreate([0, 1, 0, 1], 12);
  I := 1;
  Grid[I, 0] := False;
  Flags[1.0] := False;            // a Double index
  J := '4';
  Flags[J] := False;              // a text index
  Result := '';
  for I := 0 to 9 do
    Result := Result + IntToStr(Ord(Flags[I])) + IntToStr(Ord(Copy[I]));
  Result := Result + ' ' + IntToStr(Ints[2]) + ' ' + IntToStr(Ord(Grid[1, 0]));
end;

function SumsBeforeTests;
var I, J, S, D;
begin
  S := 0;
  for I := 10 downto 1 do
    S := S + I mod 4;
  J := 1;
  while J < 1000 do
    J := J + J;
  D := 0.5;
  while D < 10 do
    D := D + J;                   // a Double: the sum goes the long way
  Result := IntToStr(S) + ' ' + IntToStr(J) + ' ' + FloatToStr(D) + ' ' + IntToStr(I);
end;

function InTryBlocks;
var A, I, S;
begin
  S := 0;
  SetLength(A, 8);
  try
    for I := 0 to 7 do
      A[I] := I * 3;
    I := 0;
    while I < 8 do
      I := I + 2;
  finally
    for I := 0 to 7 do
      S := S + A[I];
  end;
  Result := IntToStr(S) + ' ' + IntToStr(I);
end;

function ElementTests;
var A, I, N;
begin
  A := VarArrayCreate([0, 5], 12);
  for I := 0 to 5 do
    A[I] := I mod 2 = 0;
  A[3] := 1;                      // not a Boolean: tested as the jump tests it
  A[4] := 0;
  N := 0;
  for I := 0 to 5 do
    if A[I] then
      N := N + 1;
  I := 0;
  repeat
    I := I + 1;
  until A[I];
  Result := IntToStr(N) + ' ' + IntToStr(I);
end;

function StepPastTheEnd;
var I, S;
begin
  S := 0;
  for I := 9223372036854775806 to 9223372036854775807 do
    S := S + 1;
  Result := S;
end;

begin
  ShowMessage(ConstantsIntoElements);
  ShowMessage(SumsBeforeTests);
  ShowMessage(InTryBlocks);
  ShowMessage(ElementTests);
  ShowMessage(StepPastTheEnd);
end.
