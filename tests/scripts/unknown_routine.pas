// Calling a routine nobody declared is a compile error at the call.
begin
  ShowMessage('never');
  Result := Missing(1, 2);
end.
