// Exceptions raised by the script and by the machine are caught; finally always runs.
function Risky(n);
begin
  if n = 0 then raise('zero is not allowed');
  Result := 100 div n;
end;

var r, log;
begin
  try
    r := Risky(0);
  except
    ShowMessage('caught: ' + LastExceptionMessage);
  end;
  try
    r := Risky(4);
  except
    ShowMessage('not reached');
  end;
  log := '';
  try
    try
      log := log + 'a';
      r := 1 div 0;
      log := log + 'b';
    finally
      log := log + 'f';
    end;
  except
    log := log + 'e';
  end;
  ShowMessage(log);
  Result := r;
end.
