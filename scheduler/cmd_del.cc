// del: delete one task by name, or remove one MAC address from every task.
#include <stdio.h>
#include <string.h>

#include "cmd_del.h"
#include "mac_list.h"
#include "task_db.h"
#include "tasktimer.h"

void deleteTaskAndRegenerate(const char *name) {
  if (deleteTaskByName(name) == 0) startGenTb();
}

// Every task's list is recomputed; only lists that change are written back,
// which leaves the stored result the same and keeps the window for a
// concurrent change of another task small.
static void removeMacFromAllTasks(const char *macArgument) {
  char mac[MAC_TEXT_LEN + 1];
  snprintf(mac, sizeof mac, "%s", macArgument);
  ScheduleTask *list = loadTaskList(0);
  static char kept[MAC_LIST_SIZE];
  for (const ScheduleTask *t = list; t; t = t->next) {
    removeMacFromList(t->MacList, mac, kept);
    if (strcmp(kept, t->MacList) != 0) storeMacList(t->TaskName, kept);
  }
  freeTaskList(list);
  startGenTb();
}

int delTask(char **argv, int argc) {
  if (argc == 3) {
    deleteTaskAndRegenerate(argv[2]);
  } else if (argc == 4) {
    removeMacFromAllTasks(argv[3]);  // the word before the address is not examined
  } else {
    printf("Tasktimer del <TaskName> / --mac <Mac address>\n");
  }
  return 0;
}
