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

static bool failed(int libraryResult) { return libraryResult < 0; }

static bool sameText(const char *a, const char *b) {
  return strcmp(a ? a : "", b ? b : "") == 0;
}

DbResult loadTaskList(int duringEnable, ScheduleTask **list) {
  *list = nullptr;
  int result = withDatabase([&](DALHandle db) { return DAL_getScheduleTaskList(db, list, duringEnable); });
  // A list cut short by a failed read is no list: a cron table made from
  // it would silently drop the tasks after the cut.
  if (failed(result)) {
    freeTaskList(*list);
    *list = nullptr;
    return DB_FAILED;
  }
  return DB_DONE;
}

DbResult loadTaskByName(const char *name, ScheduleTask *task) {
  memset(task, 0, sizeof *task);
  int result = withDatabase([&](DALHandle db) { return DAL_getScheduleTaskByName(db, name, task); });
  if (task->TaskName && strcmp(task->TaskName, name) == 0) return DB_DONE;
  return failed(result) ? DB_FAILED : DB_NOT_FOUND;
}

// Whether the stored record holds what add was given (exec_status is the
// library's to set, so it is not compared).
static bool sameTask(const ScheduleTask *stored, const ScheduleTask *given) {
  return stored->enable == given->enable && stored->action == given->action &&
         sameText(stored->MacList, given->MacList) && sameText(stored->status, given->status) &&
         sameText(stored->status_mask, given->status_mask) && sameText(stored->period, given->period);
}

DbResult storeNewTask(const ScheduleTask *task) {
  if (withDatabase([&](DALHandle db) { return DAL_addScheduleTask(db, task); }) == 0) return DB_DONE;
  ScheduleTask stored;
  DbResult found = loadTaskByName(task->TaskName, &stored);
  DbResult result = found == DB_DONE ? (sameTask(&stored, task) ? DB_DONE : DB_NAME_TAKEN) : DB_FAILED;
  freeTaskTexts(&stored);
  return result;
}

// Tells whether a task of that name is stored: DB_DONE (it is),
// DB_NOT_FOUND or DB_FAILED.
static DbResult taskStored(const char *name) {
  ScheduleTask task;
  DbResult result = loadTaskByName(name, &task);
  freeTaskTexts(&task);
  return result;
}

DbResult deleteTaskByName(const char *name) {
  // Looked up first: an answer other than 0 cannot tell a task that was
  // never there from one that is now gone.
  DbResult before = taskStored(name);
  if (before != DB_DONE) return before;
  if (withDatabase([&](DALHandle db) { return DAL_removeScheduleTaskByName(db, name); }) == 0)
    return DB_DONE;
  return taskStored(name) == DB_NOT_FOUND ? DB_DONE : DB_FAILED;
}

DbResult storeMacList(const char *name, const char *macList) {
  withDatabase([&](DALHandle db) { return DAL_removeMACfromTaskByName(db, name, macList); });
  // The interface gives this call no result at all: the stored list tells.
  ScheduleTask stored;
  DbResult result = loadTaskByName(name, &stored);
  if (result == DB_DONE && !sameText(stored.MacList, macList)) result = DB_FAILED;
  freeTaskTexts(&stored);
  return result;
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

void sayDatabaseUnreadable() { printf("Error:task database can not be read!\n"); }
