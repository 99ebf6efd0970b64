// Exit leaves the routine from inside nested loops and try blocks; finally still runs.
function FindPair(target);
var i, j;
begin
  Result := 'none';
  for i := 1 to 9 do
    for j := i to 9 do
      if i * j = target then
      begin
        Result := IntToStr(i) + 'x' + IntToStr(j);
        Exit;
      end;
end;

function Guarded;
begin
  Result := 'start';
  try
    Result := Result + ' body';
    Exit;
    Result := Result + ' unreachable';
  finally
    ShowMessage('finally ran');
  end;
end;

begin
  ShowMessage(FindPair(12));
  ShowMessage(FindPair(97));
  ShowMessage(Guarded);
  Result := 'main';
  Exit;
  Result := 'unreachable';
end.
