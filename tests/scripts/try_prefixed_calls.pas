// Statements that start with the letters of `try`: each one is first tried as a try block
// over everything after it, which never closes, and only then read as a call. Every such
// line used to double the parse time (2 KB of them took seconds); failed attempts are now
// remembered.
var s;

procedure tryAdd(c);
begin
  s := s + c;
end;

begin
  s := '';
  tryAdd('a');
  tryAdd('b');
  tryAdd('c');
  tryAdd('d');
  tryAdd('e');
  tryAdd('f');
  tryAdd('g');
  tryAdd('h');
  tryAdd('i');
  tryAdd('j');
  tryAdd('k');
  tryAdd('l');
  tryAdd('m');
  tryAdd('n');
  tryAdd('o');
  tryAdd('p');
  tryAdd('q');
  tryAdd('r');
  tryAdd('s');
  tryAdd('t');
  tryAdd('u');
  tryAdd('v');
  tryAdd('w');
  tryAdd('x');
  tryAdd('y');
  tryAdd('z');
  tryAdd('a');
  tryAdd('b');
  tryAdd('c');
  tryAdd('d');
  tryAdd('e');
  tryAdd('f');
  tryAdd('g');
  tryAdd('h');
  tryAdd('i');
  tryAdd('j');
  tryAdd('k');
  tryAdd('l');
  tryAdd('m');
  tryAdd('n');
  tryAdd('o');
  tryAdd('p');
  tryAdd('q');
  tryAdd('r');
  tryAdd('s');
  tryAdd('t');
  tryAdd('u');
  tryAdd('v');
  Result := s;
end.
