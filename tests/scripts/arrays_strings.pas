// Variant arrays and strings: creation, indexing, element assignment, bounds, characters.
var a, s, i, total, rev;
begin
  a := VarArrayCreate([0, 4], 12);
  for i := 0 to 4 do
    a[i] := i * i;
  total := 0;
  for i := VarArrayLowBound(a, 1) to VarArrayHighBound(a, 1) do
    total := total + a[i];
  ShowMessage(IntToStr(total));
  s := 'Tarnwick';
  rev := '';
  for i := Length(s) downto 1 do
    rev := rev + s[i];
  ShowMessage(rev);
  ShowMessage(Copy(s, 2, 3) + UpperCase(s));
  Result := [a[4], Length(s), Pos('wick', s)];
end.
