// A routine that interprets a call of itself: every level holds a script of its own, so the
// recursion ends with "Stack overflow" after a few dozen levels, in a moment.
var n;
procedure P;
begin
  n := n + 1;
  Interpret('P;');
end;
begin
  n := 0;
  try
    P;
  except
    Result := IntToStr(n) + ' ' + LastExceptionMessage;
  end;
end.
