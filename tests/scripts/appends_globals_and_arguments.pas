// Texts built by appends, in every kind of variable: globals, var arguments, locals and
// array elements. Appending grows the text in place where nothing else holds it; these
// cases read the variable again inside the assignment, reach it through a var argument,
// or fail half-way, and must see the old text each time.
var g, h, i, a;

procedure AddX(var s);
var k;
begin
  for k := 1 to 500 do s := s + 'x';
end;

procedure GlobalThroughArgument(var s);
begin
  g := g + 'a' + s;      // s is g: it still reads the text before this assignment
end;

procedure ArgumentPlusGlobal(var s);
begin
  s := s + 'b' + g;      // s is g again
end;

begin
  g := '';
  for i := 1 to 1000 do g := g + 'ab';
  Result := IntToStr(Length(g));

  h := '';
  AddX(h);
  Result := Result + ' ' + IntToStr(Length(h));

  g := 'z';
  GlobalThroughArgument(g);
  Result := Result + ' ' + g;

  g := 'q';
  ArgumentPlusGlobal(g);
  Result := Result + ' ' + g;

  g := 'c';
  g := g + 'd' + g;
  Result := Result + ' ' + g;

  g := 'e';
  try
    g := g + 'f' + IntToStr(1 div 0);
  except
  end;
  Result := Result + ' ' + g;

  a := ['k', 'm'];
  for i := 1 to 3 do a[1] := a[1] + 'n';
  Result := Result + ' ' + a[0] + a[1];
end.
