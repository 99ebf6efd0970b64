// A function left by exit inside try ... finally returns Result as the finally block left it,
// through nested finally blocks, an except block and a loop, and in the main block too.
function Appended(S);
begin
  try
    Result := S + 'a';
    exit;
  finally
    Result := Result + 'f';
  end;
end;

function Nested(S);
begin
  try
    try
      Result := S;
      exit;
    finally
      Result := Result + '1';
    end;
  finally
    Result := Result + '2';
  end;
end;

function FromExcept(S);
begin
  try
    try
      Result := 1 div 0;
    except
      Result := S + 'e';
      exit;
    end;
  finally
    Result := Result + 'f';
  end;
end;

function FromLoop(N);
var I;
begin
  Result := 0;
  try
    for I := 1 to 100 do
    begin
      Result := Result + I;
      if I = N then
        exit;
    end;
  finally
    Result := Result * 10;
  end;
end;

function Countdown(N);
begin
  try
    if N = 0 then
    begin
      Result := '';
      exit;
    end;
    Result := IntToStr(N) + Countdown(N - 1);
    exit;
  finally
    Result := Result + '.';
  end;
end;

procedure Quiet;
begin
  try
    exit;
  finally
    ShowMessage('procedure finally');
  end;
end;

begin
  ShowMessage(Appended('x'));
  ShowMessage(Nested('x'));
  ShowMessage(FromExcept('x'));
  ShowMessage(IntToStr(FromLoop(3)));
  ShowMessage(Countdown(3));
  Quiet;
  try
    Result := 'main';
    exit;
  finally
    Result := Result + ' finally';
  end;
end.
