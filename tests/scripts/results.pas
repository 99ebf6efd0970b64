// tarnscript: --routine Nothing
// A procedure gives Null.
procedure Nothing;
begin
end;

begin
end.
