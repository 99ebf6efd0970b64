// Integer arithmetic in the shapes loops are made of (push, push, operator, store or jump),
// at the kinds' edges, and the same shapes with other operand kinds.
function Kinds;
var a, b;
begin
  a := 2147483647;
  b := a + a;              // two Integers overflowing 32 bits: Int64
  Result := IntToStr(b) + ' ' + IntToStr(a - 1 - 2147483647) + ' ' + IntToStr(-7 mod 3) + ' ' +
            IntToStr(7 div -2) + ' ' + IntToStr(5 and 3) + ' ' + IntToStr(a * 2);
end;

function Mixed;
var s, d, n;
begin
  s := '4';
  d := 1.5;
  n := Null;
  Result := IntToStr(s + 1) + ' ' + FloatToStr(d + 1) + ' ' + FloatToStr(s + d);
  if VarIsNull(n + 1) then Result := Result + ' null';
  if s < 10 then Result := Result + ' less';
end;

function Loops;
var i, s, j;
begin
  s := 0;
  for i := 1 to 10 do
    s := s + i mod 3;
  j := 0;
  while j < 20 do
    j := j + 7;
  Result := IntToStr(s) + ' ' + IntToStr(j) + ' ' + IntToStr(i);
end;

function DivByZero(n);
var x;
begin
  x := 10;
  try
    x := x + 100 mod n;
  except
    Result := 'caught: ' + LastExceptionMessage + ' x=' + IntToStr(x);
  end;
end;

function Overflow;
var big;
begin
  big := 9223372036854775807;
  big := big + 1;
  Result := big;
end;

begin
  ShowMessage(Kinds);
  ShowMessage(Mixed);
  ShowMessage(Loops);
  ShowMessage(DivByZero(0));
  ShowMessage(Overflow);
end.
