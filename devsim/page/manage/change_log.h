// manage.cgi's entries in the switch's log: every change of the schedule
// (the task's name and what changed) and every run by hand. They are
// written here, on the switch, so that no closed browser tab loses them.
// Tasktimer's own entries of a run stay as they are ("as scheduled", a
// reboot filed under "PoE"); the run-by-hand entry comes first and says
// what the run is.
#pragma once

// Before a request's change: notes the tasks it names (the fields cmd,
// name and original) as the database holds them now.
void change_log_before();

// After it: logs what changed in the database for those names; nothing
// when nothing did.
void change_log_after();

// Before Tasktimer exec runs the task by hand.
void change_log_run(const char *name);
