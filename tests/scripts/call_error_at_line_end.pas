// A call to an unknown routine is placed at the end of the call, kept on the line.
begin
  ShowMessage('never');
  Missing(1)
end.
