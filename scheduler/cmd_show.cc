// show: the task list as a table.
#include <stdio.h>

#include "decimal.h"
#include "task_db.h"
#include "tasktimer.h"

int showTasks(char **argv, int argc) {
  printf("%-35s %-10s %-10s %-20s %-20s %-20s %s\n", "TaskName", "enable", "action", "status",
         "status_mask", "period", "MacList");
  // Only a lone argument is the during-enable selector.
  int selector = argc == 3 ? decimalValue(argv[2]) : 0;
  ScheduleTask *list = nullptr;
  if (loadTaskList(selector, &list) != DB_DONE) {
    sayDatabaseUnreadable();  // not an empty list: nothing is known
    return 1;
  }
  for (const ScheduleTask *t = list; t; t = t->next) {
    printf("%-35s %-10d %-10d %-20s %-20s %-20s %s\n", t->TaskName, t->enable, t->action,
           t->status, t->status_mask, t->period, t->MacList);
  }
  freeTaskList(list);
  return 0;
}
