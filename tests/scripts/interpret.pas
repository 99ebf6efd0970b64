// Interpret compiles the text against the calling routine and runs it on its frame: the
// text reads and writes that routine's locals and arguments and the program's globals.
var total;

function Scaled(x);
begin
  Interpret('Result := x * 10;');
end;

var s;
begin
  s := 2;
  Interpret('s := s + 1; total := s;');
  ShowMessage('s=' + IntToStr(s) + ' total=' + IntToStr(total));
  Result := Scaled(s);
end.
