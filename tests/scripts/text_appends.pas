// Texts built by appends: the assigned variable grows in place, yet every other holder of
// its old text, an error in the middle of the expression and a Null keep their meaning.
// (s := 'a'; s := s + 'b' gives s a text of its own, not the literal's.)
function Build(n);
var s, i;
begin
  s := '';
  for i := 1 to n do
    s := s + IntToHex(i and 255, 2) + ' ';
  Result := s;
end;

function Aliased;
var s, t;
begin
  s := 'a';
  s := s + 'b';
  t := s;
  s := s + 'c' + 'd';
  Result := t + '/' + s;
end;

function FailedMidway;
var s;
begin
  s := 'a';
  s := s + 'b';
  try
    s := s + 'c' + 1;
  except
    s := s + '|' + LastExceptionMessage;
  end;
  Result := s;
end;

function FailedAfterStore;
var s, n;
begin
  s := 'w';
  s := s + 'x';
  n := 0;
  try
    s := s + 'y';
    n := 1 div n;
  except
    s := s + '!';
  end;
  Result := s;
end;

function ReadsItself;
var s;
begin
  s := 'a';
  s := s + 'b';
  s := s + '-' + s;
  Result := s;
end;

function AppendsNull;
var s;
begin
  s := 'a';
  s := s + 'b';
  s := s + 'c' + Null;
  Result := VarIsNull(s);
end;

function InLoopWithCopies;
var s, keep, i;
begin
  s := '';
  keep := '';
  for i := 1 to 5 do
  begin
    s := s + IntToStr(i);
    if i = 3 then keep := s;
  end;
  Result := keep + ',' + s;
end;

var b;
begin
  b := Build(300);
  ShowMessage(IntToStr(Length(b)) + ' ' + Copy(b, 1, 12) + Copy(b, 760, 12));
  ShowMessage(Aliased);
  ShowMessage(FailedMidway);
  ShowMessage(FailedAfterStore);
  ShowMessage(ReadsItself);
  if AppendsNull then ShowMessage('Null');
  ShowMessage(InLoopWithCopies);
end.
