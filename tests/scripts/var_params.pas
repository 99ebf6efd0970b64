// var parameters change the caller's variable; value parameters do not.
procedure Swap(var a, b);
var t;
begin
  t := a;
  a := b;
  b := t;
end;

procedure Bump(var n; by);
begin
  n := n + by;
  by := 0;
end;

procedure Twice(var n);
begin
  Bump(n, 1);
  Bump(n, 1);
end;

var x, y, amount;
begin
  x := 'left';
  y := 'right';
  Swap(x, y);
  ShowMessage(x + ' ' + y);
  x := 5;
  amount := 3;
  Bump(x, amount);
  Twice(x);
  Result := [x, amount];
end.
