// mod: replace a task by deleting it and adding it anew.
#include <stdio.h>

#include "cmd_del.h"
#include "task_args.h"
#include "tasktimer.h"

int modTask(char **argv, int argc) {
  // The count is checked before anything is deleted: a mistyped mod must not
  // lose the task it was meant to change.
  if (argc != 9) {
    printf("Tasktimer mod <TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n");
    return 0;
  }
  // What add would refuse is refused before the task is deleted.
  if (const char *problem = taskArgumentsProblem(argv[2], argv[4], argv[5], argv[8])) {
    fputs(problem, stdout);
    return 1;
  }
  // A task that could not be deleted is not added again: the add would be
  // refused as a taken name and the failure would go unsaid.
  if (deleteTaskAndRegenerate(argv[2]) != 0) return 1;
  return addTask(argv, argc);
}
