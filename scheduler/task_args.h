// What add and mod refuse to store: a task that genTb or exec could never
// use would sit in the database without a cron line, or fire and fail.
#pragma once

enum { TASK_NAME_MAX = 31 };  // the record's limit
enum { TASK_ACTION_FIRST = 1, TASK_ACTION_LAST = 7 };  // the codes exec knows

// Null when the name, action code, MAC list and period can be stored; else
// the message that says what is wrong (one line, ending in a newline).
const char *taskArgumentsProblem(const char *name, const char *action, const char *macList,
                                 const char *period);
