// An error found after a line's last character is placed on that character: here the ';'.
begin
  ShowMessage('never');
  x := 1 +;
end.
