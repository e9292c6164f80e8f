// The program's use of the task database: every use opens the database,
// makes one call and closes it again.
//
// What the library's answers are taken to mean. Its interface promises a
// result only for add and remove (0: done); the platform's library may
// answer the other calls, and success in general, with any value. So:
//  - whether a task exists is read from the record: the name it returns
//    equals the name asked for;
//  - a call failed when it returned a negative value (our library's
//    DAL_ERR_DB and DAL_ERR_ARG); any other value of a read is success;
//  - a write that did not answer 0 is read back: the database holding what
//    was written (or, for a removal, no longer holding the task) is
//    success whatever the answer.
#pragma once
#include "dal.h"

enum DbResult {
  DB_DONE = 0,        // read or written; by name: the task exists
  DB_NOT_FOUND = 1,   // by name: no task of that name (nothing was changed)
  DB_NAME_TAKEN = 2,  // add: another task of that name is stored
  DB_FAILED = -1      // the database could not be read or written
};

// *list receives the task list for the during-enable selector (null when
// empty); on DB_FAILED it is null.
DbResult loadTaskList(int duringEnable, ScheduleTask **list);

// Fills *task with the task of that name (DB_DONE), or with whatever the
// library left there (DB_NOT_FOUND, DB_FAILED); freeTaskTexts releases it
// in every case.
DbResult loadTaskByName(const char *name, ScheduleTask *task);

// DB_DONE, DB_NAME_TAKEN or DB_FAILED.
DbResult storeNewTask(const ScheduleTask *task);
// DB_DONE, DB_NOT_FOUND or DB_FAILED.
DbResult deleteTaskByName(const char *name);
// Replaces the task's MAC list; DB_DONE, DB_NOT_FOUND or DB_FAILED.
DbResult storeMacList(const char *name, const char *macList);

// Releases what the library handed out.
void freeTaskTexts(ScheduleTask *task);
void freeTaskList(ScheduleTask *list);

// Runs "Tasktimer genTb" through the shell so that the cron table follows
// the database; its result is not examined.
void startGenTb();

// The message for a database that could not be read, on standard output.
void sayDatabaseUnreadable();
