// Interpret('P;') inside P calls the script's routine P, not the interpreted text itself.
var g;
procedure P;
begin
  g := g + 1;
  if g < 3 then Interpret('P;');
end;
begin
  g := 0;
  P;
  Result := g;
end.
