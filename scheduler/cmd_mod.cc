// mod: replace a task by deleting it and adding it anew.
#include <stdio.h>

#include "cmd_del.h"
#include "tasktimer.h"

int modTask(char **argv, int argc) {
  // The count is checked before anything is deleted: a mistyped mod must not
  // lose the task it was meant to change.
  if (argc != 9) {
    printf("Tasktimer mod <TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n");
    return 0;
  }
  deleteTaskAndRegenerate(argv[2]);
  return addTask(argv, argc);
}
