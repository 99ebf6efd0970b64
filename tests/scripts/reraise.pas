// An exception raised inside an except block is not caught by that block: the run ends with it.
procedure Fail(msg);
begin
  raise(msg);
end;

begin
  try
    Fail('first');
  except
    ShowMessage('handling ' + LastExceptionMessage);
    Fail('second');
  end;
  ShowMessage('not reached');
end.
