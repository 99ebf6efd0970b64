// Recursion with locals in every frame, and mutual recursion through a forward declaration.
function IsOdd(n); forward;

function Fact(n);
begin
  if n <= 1 then
    Result := 1
  else
    Result := n * Fact(n - 1);
end;

function Fib(n);
var a, b;
begin
  if n < 2 then
    Result := n
  else
  begin
    a := Fib(n - 1);
    b := Fib(n - 2);
    Result := a + b;
  end;
end;

function IsEven(n);
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function IsOdd(n);
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

begin
  ShowMessage(IntToStr(Fact(10)));
  ShowMessage(IntToStr(Fib(15)));
  Result := [IsEven(10), IsOdd(7), IsEven(3)];
end.
