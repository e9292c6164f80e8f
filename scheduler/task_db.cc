#include "task_db.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tasktimer.h"

// Opens the database, makes the one call, closes it; the call's result.
template <typename Call>
static int withDatabase(Call call) {
  DALHandle db = 0;
  DAL_openDB_v2(&db, TASK_DB_PATH);
  int result = call(db);
  DAL_closeDB_v2(db);
  return result;
}

ScheduleTask *loadTaskList(int duringEnable) {
  ScheduleTask *list = nullptr;
  withDatabase([&](DALHandle db) { return DAL_getScheduleTaskList(db, &list, duringEnable); });
  return list;
}

int loadTaskByName(const char *name, ScheduleTask *task) {
  memset(task, 0, sizeof *task);
  return withDatabase([&](DALHandle db) { return DAL_getScheduleTaskByName(db, name, task); });
}

int storeNewTask(const ScheduleTask *task) {
  return withDatabase([&](DALHandle db) { return DAL_addScheduleTask(db, task); });
}

int deleteTaskByName(const char *name) {
  return withDatabase([&](DALHandle db) { return DAL_removeScheduleTaskByName(db, name); });
}

int storeMacList(const char *name, const char *macList) {
  return withDatabase([&](DALHandle db) { return DAL_removeMACfromTaskByName(db, name, macList); });
}

void freeTaskTexts(ScheduleTask *task) {
  free(task->TaskName);
  free(task->MacList);
  free(task->status);
  free(task->status_mask);
  free(task->period);
  memset(task, 0, sizeof *task);
}

void freeTaskList(ScheduleTask *list) {
  while (list) {
    ScheduleTask *next = list->next;
    freeTaskTexts(list);
    free(list);
    list = next;
  }
}

void startGenTb() {
  fflush(stdout);
  int ignored = system("Tasktimer genTb");
  (void)ignored;
}
