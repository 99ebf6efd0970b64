// A local hides the global of the same name; globals keep their values between calls.
var counter, name;

procedure Count;
begin
  counter := counter + 1;
end;

function Shadow;
var name;
begin
  name := 'local';
  Result := name;
end;

begin
  counter := 0;
  name := 'global';
  Count;
  Count;
  Count;
  ShowMessage(Shadow + ' ' + name);
  Result := counter;
end.
