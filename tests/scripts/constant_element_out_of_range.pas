// A sieve's inner loop whose last index lies past the array: the element store raises with
// the stack as the instructions one by one would leave it.
function Bench;
var Flags, J, N;
begin
  N := 10;
  Flags := VarArrayCreate([0, N - 1], 12);
  J := 1;
  while J <= N do
  begin
    Flags[J] := False;
    J := J + 3;
  end;
  Result := J;
end;

begin
  ShowMessage(Bench);
end.
