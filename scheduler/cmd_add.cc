// add: one task from the command line. A name, action code, MAC list or
// period that genTb or exec cannot use is refused. The database refuses a name that is
// taken; that is not reported, as other components rely on.
#include <stdio.h>
#include <string.h>

#include "decimal.h"
#include "task_args.h"
#include "task_db.h"
#include "tasktimer.h"

int addTask(char **argv, int argc) {
  if (argc != 9) {
    printf("Tasktimer add <TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n");
    return 0;
  }
  if (const char *problem = taskArgumentsProblem(argv[2], argv[4], argv[5], argv[8])) {
    fputs(problem, stdout);
    return 1;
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
  switch (storeNewTask(&task)) {
    case DB_DONE:
      startGenTb();
      return 0;
    case DB_NAME_TAKEN:  // the stored task stays, and so does the cron table
      return 0;
    default:
      printf("Error:task can not be stored!\n");
      return 1;
  }
}
