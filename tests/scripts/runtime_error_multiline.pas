// A run-time error in a store whose value is on the next line is placed at the target.
var x;
begin
  x := 5;
  x[0] :=
    7;
end.
