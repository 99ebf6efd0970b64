// An error no handler catches is reported where it was raised, after the finally blocks ran.
function Divide(a);
begin
  try
    ShowMessage('dividing');
    Result := a div 0;
  finally
    try
      ShowMessage('finally');
    finally
      ShowMessage('inner finally');
    end;
  end;
end;

begin
  Result := Divide(5);
end.
