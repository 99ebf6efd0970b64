// A run-time error in a called routine is reported once, at the failing instruction.
function Inner(a);
begin
  Result := a div 0;
end;

function Outer(a);
begin
  Result := Inner(a) + 1;
end;

begin
  ShowMessage('start');
  Result := Outer(5);
end.
