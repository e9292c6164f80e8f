#include "task_db.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tasktimer.h"

ScheduleTask *loadTaskList(int duringEnable) {
  DALHandle db = 0;
  ScheduleTask *list = nullptr;
  DAL_openDB_v2(&db, TASK_DB_PATH);
  DAL_getScheduleTaskList(db, &list, duringEnable);
  DAL_closeDB_v2(db);
  return list;
}

int loadTaskByName(const char *name, ScheduleTask *task) {
  DALHandle db = 0;
  memset(task, 0, sizeof *task);
  DAL_openDB_v2(&db, TASK_DB_PATH);
  int result = DAL_getScheduleTaskByName(db, name, task);
  DAL_closeDB_v2(db);
  return result;
}

int storeNewTask(const ScheduleTask *task) {
  DALHandle db = 0;
  DAL_openDB_v2(&db, TASK_DB_PATH);
  int result = DAL_addScheduleTask(db, task);
  DAL_closeDB_v2(db);
  return result;
}

int deleteTaskByName(const char *name) {
  DALHandle db = 0;
  DAL_openDB_v2(&db, TASK_DB_PATH);
  int result = DAL_removeScheduleTaskByName(db, name);
  DAL_closeDB_v2(db);
  return result;
}

int storeMacList(const char *name, const char *macList) {
  DALHandle db = 0;
  DAL_openDB_v2(&db, TASK_DB_PATH);
  int result = DAL_removeMACfromTaskByName(db, name, macList);
  DAL_closeDB_v2(db);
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
