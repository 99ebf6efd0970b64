// Nested loops: break leaves only the inner loop, continue skips to the next round.
var i, j, line, total;
begin
  total := 0;
  for i := 1 to 4 do
  begin
    if i = 2 then continue;
    line := '';
    for j := 1 to 10 do
    begin
      if j > i + 1 then break;
      if j mod 2 = 0 then continue;
      line := line + IntToStr(j);
      total := total + j;
    end;
    ShowMessage(IntToStr(i) + ': ' + line);
  end;
  i := 0;
  while True do
  begin
    i := i + 1;
    if i < 3 then continue;
    if i > 5 then break;
    ShowMessage('while ' + IntToStr(i));
  end;
  j := 10;
  repeat
    j := j - 3;
    if j = 4 then continue;
    ShowMessage('repeat ' + IntToStr(j));
  until j < 0;
  Result := total;
end.
