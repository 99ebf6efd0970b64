// A missing end is placed on the row after the last line, column 1.
begin
  ShowMessage('never');
  if True then
    x := 1;