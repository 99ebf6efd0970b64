// `with` on an object variable that is still nil: the call gets no object and takes nothing
// off the stack, so the routine's frame stays intact (ShowMessage needs no object).
var L: TatSystemLibrary;   // never assigned: nil
function F;
begin
  with L do ShowMessage('hello');
  Result := 1;
end;
begin
  Result := F;
end.
