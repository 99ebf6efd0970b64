// One text or array may take at most 1 GiB: a huge bound or size is a runtime error that
// a script can catch, not a run that eats the machine's memory. Under the limit all works.
var a, b;
begin
  try
    a := VarArrayCreate([0, 700000000], 12);   // 11 GB of variants
  except
    ShowMessage('VarArrayCreate: ' + LastExceptionMessage);
  end;
  b := VarArrayCreate([0, 3], 17);
  try
    SetLength(b, 2000000000);                  // 2 GB of bytes
  except
    ShowMessage('SetLength: ' + LastExceptionMessage);
  end;
  SetLength(b, 5);
  Result := BytesLength(b);
end.
