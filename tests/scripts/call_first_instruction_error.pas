// A routine whose first instruction fails, called at depth: the error names that instruction,
// its position and the stack as it stood there.
function Inv(n);
begin
  Result := 100 div n;
end;

function Sum(n);
begin
  if n = 0 then
    Result := Inv(n)
  else
    Result := Inv(n) + Sum(n - 1);
end;

begin
  ShowMessage(IntToStr(Inv(4)));
  ShowMessage(IntToStr(Sum(3)));
end.
