// The values of one schedule task as the page sends them, checked before
// they become Tasktimer's arguments. Each check gives null when the value
// may be passed on, else a short sentence that says what is wrong.
#pragma once

enum { TASK_NAME_LIMIT = 31 };  // the longest name the task record holds

// 1 to 31 printable ASCII characters (quotes, "$", ";" and blanks are
// stored as they are; they only ever travel as one argument), not
// beginning with "-" (it would read like an option to a tool).
const char *task_name_problem(const char *name);
// "0" or "1".
const char *task_enable_problem(const char *enable);
// The actions the page offers: 3 set, 4 power reset, 5 on, 6 off, 7 reboot.
const char *task_action_problem(const char *action);
// Empty, or up to 50 addresses "xx:xx:xx:xx:xx:xx" (hexadecimal) joined by ",".
const char *task_macs_problem(const char *macs);
// Two hexadecimal words "w0,w1" of 1 to 8 digits each; w1 holds ports 33 to
// 52 only (at most fffff).
const char *task_ports_problem(const char *words);
// "minute:hour:day:kind:bits": minute 0-59, hour 0-23, day 1-31, kind 1
// (weekly, bits 1-7f) or 2 (monthly, bits 1-fff, one of the months having
// the day), all without signs or blanks.
const char *task_period_problem(const char *period);
