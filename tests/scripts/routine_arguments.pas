// tarnscript: --routine Describe --arg 42 --arg 2.5 --arg hello --bytes "0A 0b ff"
function Describe(i, f, s, b);
begin
  ShowMessage(IntToStr(i + 1));
  ShowMessage(FloatToStr(f * 2));
  ShowMessage(s + '!');
  Result := b;
end;

begin
  ShowMessage('main block is not run');
end.
