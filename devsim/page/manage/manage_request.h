// One request to manage.cgi: a POST of URL-encoded fields that names a
// command (cmd) and its task, carried out with Tasktimer.
//
//   cmd=add  name, enable, action, macs, status, mask, period
//   cmd=mod  original (the name it has now) and the fields of add; a new
//            name renames the task
//   cmd=del  name
//   cmd=run  name (Tasktimer exec: the task runs now)
//
// Every value is checked before anything runs and goes to Tasktimer as one
// argument of its own. Commands take turns (schedule_lock.h), each answer
// is read from the database after the change, and a mod that left no task
// puts the task back as it was. The request must carry the header
// "X-Requested-With: manage", which a form of another site cannot send.
#pragma once

enum { MANAGE_BODY_LIMIT = 4096 };  // a task's fields come to a few hundred bytes

// Reads the request, carries it out, answers; gives the process's exit status.
int run_manage_request();
