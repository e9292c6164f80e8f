// What add and mod refuse to store: a task that genTb or exec could never
// use would sit in the database without a cron line, or fire and fail.
#pragma once

enum { TASK_NAME_MAX = 31 };  // the record's limit

// Null when the name, MAC list and period can be stored; else the message
// that says what is wrong (one line, ending in a newline).
const char *taskArgumentsProblem(const char *name, const char *macList, const char *period);
