// Texts through recursive calls: results, arguments and locals holding texts, integer calls
// on the slots the texts used before, locals that start empty in every call, and an error
// deep inside a recursion on texts.
function Stars(n);
begin
  if n = 0 then
    Result := ''
  else
    Result := Stars(n - 1) + '*';
end;

function Join(n, s);
var t;
begin
  t := s + IntToStr(n);
  if n = 0 then
    Result := t
  else
    Result := Join(n - 1, t + ',');
end;

function Sum(n);
begin
  if n = 0 then Result := 0 else Result := n + Sum(n - 1);
end;

function Mixed(n);
begin
  if n mod 2 = 0 then Result := IntToStr(n) else Result := n;
end;

function Fresh(n);
var u;
begin
  if VarIsNull(u) then
    Result := '[' + IntToStr(n) + ']'
  else
    Result := u + '[' + IntToStr(n) + ']';
  u := 'stale';
  if n > 0 then
    Result := Result + Fresh(n - 1);
end;

function Fail(n, s);
begin
  if n = 0 then
    Result := s + IntToStr(1 div n)
  else
    Result := Fail(n - 1, s + '.');
end;

begin
  ShowMessage(Stars(5));
  ShowMessage(Join(3, '>'));
  ShowMessage(IntToStr(Sum(100)));
  ShowMessage(Mixed(4) + '|' + IntToStr(Mixed(3) + Sum(3)));
  ShowMessage(Fresh(2));
  ShowMessage(Fresh(2));
  ShowMessage(Fail(4, 'f'));
end.
