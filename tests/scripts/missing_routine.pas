// tarnscript: --routine COM_Receive --bytes "01"
// Running a routine the script does not have is a run-time error without a position.
function Timer_Function;
begin
end;

begin
end.
