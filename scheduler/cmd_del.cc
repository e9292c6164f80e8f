// del: delete one task by name, or remove one MAC address from every task.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmd_del.h"
#include "mac_list.h"
#include "task_db.h"
#include "tasktimer.h"

int deleteTaskAndRegenerate(const char *name) {
  switch (deleteTaskByName(name)) {
    case DB_DONE:
      startGenTb();
      return 0;
    case DB_NOT_FOUND:  // as other components rely on: not reported
      return 0;
    default:
      printf("Error:task can not be deleted!\n");
      return 1;
  }
}

// Only the lists that hold the address are written back, with every other
// entry kept whole: a list that does not hold it is none of this command's
// business, however it is written.
static int removeMacFromAllTasks(const char *mac) {
  ScheduleTask *list = nullptr;
  if (loadTaskList(0, &list) != DB_DONE) {
    sayDatabaseUnreadable();
    return 1;
  }
  int result = 0;
  for (const ScheduleTask *t = list; t; t = t->next) {
    if (!macListHolds(t->MacList, mac)) continue;
    size_t size = strlen(t->MacList) + 1;
    char *kept = static_cast<char *>(malloc(size));
    // A task deleted meanwhile has no list to change.
    if (!kept || removeMacFromList(t->MacList, mac, kept, size) != 0 ||
        storeMacList(t->TaskName, kept) == DB_FAILED) {
      printf("Error:MAC list can not be stored!\n");
      result = 1;
    }
    free(kept);
  }
  freeTaskList(list);
  startGenTb();
  return result;
}

int delTask(char **argv, int argc) {
  if (argc == 3) return deleteTaskAndRegenerate(argv[2]);
  if (argc == 4) return removeMacFromAllTasks(argv[3]);  // the word before the address is not examined
  printf("Tasktimer del <TaskName> / --mac <Mac address>\n");
  return 0;
}
