// finally blocks run on the way out of an error, innermost first, before the handler outside.
procedure Deep;
var r;
begin
  try
    ShowMessage('deep');
    r := 1 div 0;
  finally
    ShowMessage('deep finally');
  end;
end;

begin
  try
    try
      Deep;
      ShowMessage('not reached');
    finally
      ShowMessage('main finally');
    end;
  except
    ShowMessage('caught: ' + LastExceptionMessage);
  end;
  Result := 'done';
end.
