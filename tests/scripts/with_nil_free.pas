// Free through `with` on nil does nothing; the arguments and the for loop's hidden limit
// after it keep their slots.
var obj: TObject;          // never assigned: nil
var i, n;
function F(a, b);
begin
  with obj do Free;
  Result := a + b;
end;
begin
  n := 0;
  with obj do Free;
  for i := 1 to 3 do
    n := n + 1;
  Result := n * 10 + F(2, 3);
end.
