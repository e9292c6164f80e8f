// exec: carry out one task now. The requests go into the task file
// /tmp/app/cron/<name>, the log entry is posted, the file is run with
// /bin/sh and deleted.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decimal.h"
#include "port_words.h"
#include "rest_requests.h"
#include "task_db.h"
#include "task_file.h"
#include "tasktimer.h"

enum { EXEC_NONE = 0, EXEC_ENABLE = 1, EXEC_DISABLE = 2 };
enum { SCRIPT_SIZE = 2 * REST_COMMAND_SIZE + 16 };

// The status argument: 1 wants every selected port on, 2 every port off.
static void applyExecStatus(ScheduleTask *task, int execStatus) {
  const char *replacement = execStatus == EXEC_ENABLE    ? task->status_mask
                            : execStatus == EXEC_DISABLE ? "0,0"
                                                         : nullptr;
  if (!replacement) return;
  char *copy = strdup(replacement);
  if (!copy) return;
  free(task->status);
  task->status = copy;
}

// The task file's script and the log entry for actions 3-7; hasLog tells
// whether a log entry is to be posted.
static void composeAction(const ScheduleTask *task, char *script, char *log, bool *hasLog) {
  script[0] = '\0';
  *hasLog = task->action >= 4;
  if (task->action == 7) {
    snprintf(script, SCRIPT_SIZE, "%s", kRebootRequest);
    logRequest(LOG_REBOOT, "", log);
    return;
  }
  PortWords selected = parsePortWords(task->status_mask);
  PortWords wanted = parsePortWords(task->status);
  static char body[REQUEST_BODY_SIZE], request[REST_COMMAND_SIZE], portList[PORT_LIST_SIZE];
  portList[0] = '\0';
  switch (task->action) {
    case 3:  // each selected port to its wanted state
      if (anyPortSet(selected)) {
        buildRequestBody(selected, wanted, body);
        portPowerRequest(body, false, script);
      }
      break;
    case 4:  // off, then on again two seconds after the off request is done
      if (anyPortSet(selected)) {
        buildRequestBody(selected, PortWords{{0, 0}}, body);
        portPowerRequest(body, true, script);
        buildRequestBody(selected, selected, body);
        portPowerRequest(body, false, request);
        size_t used = strlen(script);
        snprintf(script + used, SCRIPT_SIZE - used, "sleep 2;%s", request);
        genPortList(selected, portList);
      }
      logRequest(LOG_RESET, portList, log);
      break;
    case 5:  // on, also with no port selected (the body is then [])
      buildRequestBody(selected, selected, body);
      portPowerRequest(body, false, script);
      genPortList(selected, portList);
      logRequest(LOG_ON, portList, log);
      break;
    case 6: {  // off for the selected ports whose status bit is set
      PortWords off = portsAnd(selected, wanted);
      if (anyPortSet(off)) {
        buildRequestBody(off, PortWords{{0, 0}}, body);
        portPowerRequest(body, true, script);
        genPortList(selected, portList);  // the log names every selected port
      }
      logRequest(LOG_OFF, portList, log);
      break;
    }
  }
}

static void writeTaskFile(const char *path, const char *script) {
  FILE *file = path ? fopen(path, "w") : nullptr;
  bool written = file != nullptr;
  if (file) {
    fputs(script, file);
    if (fclose(file) != 0) written = false;
  }
  if (!written) printf("Error:file can not be created!");
}

// Runs the task file with /bin/sh, its path one argument of its own.
static void runTaskFile(const char *path) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", path, static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

int genTaskfile(char **argv, int argc) {
  if (argc != 3 && argc != 4) {
    printf("Tasktimer exec <TaskName> <status:0-none/1-enable/2-disable>\n");
    return 0;
  }
  int execStatus = argc == 4 ? decimalValue(argv[3]) : EXEC_NONE;
  FILE *stop = fopen(CROND_STOP_PATH, "r");
  if (stop) {  // cron is paused
    fclose(stop);
    return 0;
  }

  ScheduleTask task;
  // A name that is not in the database: nothing is written, posted, run or
  // deleted, and the exit status is 1, as for a task that cannot be done.
  if (loadTaskByName(argv[2], &task) != 0) {
    freeTaskTexts(&task);
    printf("Error:task not found!");
    return 1;
  }
  applyExecStatus(&task, execStatus);
  if (task.action < 1 || task.action > 7) {
    printf("Error:wrong action selected!");
    freeTaskTexts(&task);
    return 1;
  }

  static char taskPath[TASK_PATH_SIZE], ssidPath[TASK_PATH_SIZE];
  bool named = taskFilePath(task.TaskName, taskPath, sizeof taskPath) == 0;
  if (task.action <= 2) {
    // Codes 1 and 2 are not carried out here; a file another component put
    // in place under the task's name still runs below.
    printf("Error: wrong action.\n");
  } else {
    static char script[SCRIPT_SIZE], log[REST_COMMAND_SIZE];
    bool hasLog = false;
    composeAction(&task, script, log, &hasLog);
    writeTaskFile(named ? taskPath : nullptr, script);
    if (hasLog) {  // before the task file runs: a reboot is logged before it happens
      fflush(stdout);
      int ignored = system(log);
      (void)ignored;
    }
  }
  if (named) {
    runTaskFile(taskPath);
    unlink(taskPath);
  }
  if (ssidCfgPath(task.TaskName, ssidPath, sizeof ssidPath) == 0) unlink(ssidPath);
  freeTaskTexts(&task);
  return 0;
}
