// A syntax error stops before anything runs and names its row.
begin
  ShowMessage('never');
  if then
end.
