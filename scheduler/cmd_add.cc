// add: one task from the command line, stored as given (nothing is checked
// here; the database refuses a name that is taken).
#include <stdio.h>
#include <string.h>

#include "decimal.h"
#include "task_db.h"
#include "tasktimer.h"

int addTask(char **argv, int argc) {
  if (argc != 9) {
    printf("Tasktimer add <TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n");
    return 0;
  }
  ScheduleTask task;
  memset(&task, 0, sizeof task);
  task.TaskName = argv[2];
  task.enable = decimalValue(argv[3]);
  task.action = decimalValue(argv[4]);
  task.MacList = argv[5];
  task.status = argv[6];
  task.status_mask = argv[7];
  task.period = argv[8];
  task.exec_status = 0;
  // A failed add is not reported, and the cron table is left as it is.
  if (storeNewTask(&task) == 0) startGenTb();
  return 0;
}
