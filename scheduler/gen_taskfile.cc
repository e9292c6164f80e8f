// exec: carry out one task now. The requests go into the task file
// /tmp/app/cron/<name>, the log entry is posted, the file is run with
// /bin/sh and deleted.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decimal.h"
#include "port_words.h"
#include "regular_file.h"
#include "rest_requests.h"
#include "task_args.h"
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

// Writes the script into the task file; 0, or -1 when the file could not
// be created or written whole (what was written is then removed).
static int writeTaskFile(const char *path, const char *script) {
  FILE *file = createRegularFile(path);
  if (!file) return -1;
  bool written = fputs(script, file) >= 0 && !ferror(file);
  if (fclose(file) != 0) written = false;
  if (!written) unlink(path);
  return written ? 0 : -1;
}

// Whether a file stands at path that /bin/sh can read without waiting.
static bool regularFileAt(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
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
  // Cron is paused while the marker can be opened for reading; whatever
  // stands there, opening it must not wait.
  int stop = open(CROND_STOP_PATH, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (stop >= 0) {
    close(stop);
    return 0;
  }

  ScheduleTask task;
  // A name that is not in the database, or a database that cannot be read:
  // nothing is written, posted, run or deleted, and the exit status is 1,
  // as for a task that cannot be done.
  DbResult found = loadTaskByName(argv[2], &task);
  if (found != DB_DONE) {
    freeTaskTexts(&task);
    if (found == DB_NOT_FOUND)
      printf("Error:task not found!");
    else
      sayDatabaseUnreadable();
    return 1;
  }
  applyExecStatus(&task, execStatus);
  if (task.action < TASK_ACTION_FIRST || task.action > TASK_ACTION_LAST) {
    printf("Error:wrong action selected!");
    freeTaskTexts(&task);
    return 1;
  }

  static char taskPath[TASK_PATH_SIZE], ssidPath[TASK_PATH_SIZE];
  bool named = taskFilePath(task.TaskName, taskPath, sizeof taskPath) == 0;
  bool runnable = named;
  int result = 0;
  if (task.action <= 2) {
    // Codes 1 and 2 are not carried out here; a file another component put
    // in place under the task's name still runs below.
    printf("Error: wrong action.\n");
    runnable = named && regularFileAt(taskPath);
  } else {
    static char script[SCRIPT_SIZE], log[REST_COMMAND_SIZE];
    bool hasLog = false;
    composeAction(&task, script, log, &hasLog);
    if (!named || writeTaskFile(taskPath, script) != 0) {
      // Nothing will be done, so no log entry may say it was.
      printf("Error:file can not be created!");
      runnable = false;
      result = 1;
    } else if (hasLog) {  // before the task file runs: a reboot is logged before it happens
      fflush(stdout);
      int ignored = system(log);
      (void)ignored;
    }
  }
  if (runnable) runTaskFile(taskPath);
  if (named) unlink(taskPath);
  if (ssidCfgPath(task.TaskName, ssidPath, sizeof ssidPath) == 0) unlink(ssidPath);
  freeTaskTexts(&task);
  return result;
}
