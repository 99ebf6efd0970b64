// The instruction after a call's result fails, at depth: the error names it, its position
// and the stack with the result on it.
function Twice(n);
begin
  Result := n * 2;
end;

function F(n);
begin
  if n > 0 then
    Result := F(n - 1) + Twice(n)
  else
    Result := Twice(n) div 0;
end;

begin
  ShowMessage(IntToStr(Twice(21)));
  ShowMessage(IntToStr(F(3)));
end.
