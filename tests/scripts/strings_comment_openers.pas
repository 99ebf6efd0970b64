// Strings keep every comment opener they hold; real comments around them are left out.
var s;
begin
  To_Log('{"id":1,"tags":["a","b"]}');
  To_Log('http://host/p?q=1');
  To_Log('a(*b*)c');
  To_Log('{$FORM TForm1, unit1.ui}');
  To_Log('{$CLASS TThing}');
  To_Log('it''s {not} a comment // really');
  To_Log(IntToStr(Length('{')) + ' ' + IntToStr(Length('(*')) + ' ' + IntToStr(Length('//')));
  s := 'ends here'{a real comment}+'!'(* another *);
  To_Log(s); // and a line comment
  To_Log('x'#6{inside a code}5'y' + #$4(*hex*)2);
  To_Log(Co{x}py('abc{def}', 4, 5));
  Result := Pos('//', 'http://h');
end.
