// case with value lists and else, if chains with and/not, downto loops.
function Kind(n);
begin
  case n of
    0: Result := 'zero';
    1, 2, 3: Result := 'small';
    4, 5, 6, 7, 8, 9: Result := 'digit';
  else
    Result := 'big';
  end;
end;

var i, s;
begin
  s := '';
  for i := 0 to 11 do
    if i mod 4 = 0 then
      s := s + Kind(i) + ' ';
  ShowMessage(s);
  s := '';
  for i := 5 downto 1 do
    s := s + IntToStr(i);
  ShowMessage(s);
  if (1 < 2) and not (2 < 1) then ShowMessage('and/not') else ShowMessage('wrong');
  Result := Kind(100);
end.
