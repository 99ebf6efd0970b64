// Appends to an element of an array held in a local or a global grow the element's text in
// place. Another holder of the array or of the text, a read of the array inside the
// assignment, or an error half-way must each see the text as it was before.
var g, copyOfG, s, i, k;

procedure Locals;
var a, b, j, t;
begin
  a := ['', ''];
  for j := 1 to 2000 do a[0] := a[0] + 'a' + 'b';
  t := IntToStr(Length(a[0]));
  a[1] := a[1] + 'x';              // a text of the element's own, not the literal's
  b := a;                          // b shares the array until one of them changes
  a[1] := a[1] + 'y';
  t := t + ' ' + a[1] + b[1];
  j := 1;
  a[j] := a[j] + 'z';
  ShowMessage('locals: ' + t + ' ' + a[1]);
end;

begin
  g := ['p', ''];
  g[1] := g[1] + 'q';
  k := 0;
  for i := 1 to 1000 do g[k] := g[k] + 'ab';
  Result := IntToStr(Length(g[0]));

  copyOfG := g;
  g[1] := g[1] + 'r';
  Result := Result + ' ' + g[1] + copyOfG[1];

  s := g[1];                       // s holds the element's text as well
  g[1] := g[1] + 's';
  Result := Result + ' ' + g[1] + s;

  g[1] := 'c';
  g[1] := g[1] + 'd' + g[1];       // reads the element again: no append in place
  Result := Result + ' ' + g[1];

  g[1] := 'e';
  try
    g[1] := g[1] + 'f' + copyOfG;  // a text and an array do not add
  except
  end;
  Result := Result + ' ' + g[1];

  g[1] := 'h';
  g[1] := g[1] + 'i' + IntToStr(High(g));
  Result := Result + ' ' + g[1];
  Locals;
end.
