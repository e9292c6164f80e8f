// The program's use of the task database: every use opens the database,
// makes one call and closes it again.
#pragma once
#include "dal.h"

// The task list for the during-enable selector (null when empty or unreadable).
ScheduleTask *loadTaskList(int duringEnable);

// Fills *task with the task of that name; the library's result (0: found).
int loadTaskByName(const char *name, ScheduleTask *task);

// The library's result for adding, deleting, and replacing a MAC list.
int storeNewTask(const ScheduleTask *task);
int deleteTaskByName(const char *name);
int storeMacList(const char *name, const char *macList);

// Releases what the library handed out.
void freeTaskTexts(ScheduleTask *task);
void freeTaskList(ScheduleTask *list);

// Runs "Tasktimer genTb" through the shell so that the cron table follows
// the database; its result is not examined.
void startGenTb();
