// An exception nobody catches ends the run with its message and position.
begin
  ShowMessage('before');
  raise('stop here');
  ShowMessage('after');
end.
