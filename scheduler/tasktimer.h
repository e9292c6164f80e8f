// Tasktimer: the schedule agent. The device paths, the command table and
// the command handlers. A handler takes the whole argument vector and its
// count (program name and command word included) and returns 0 or 1, which
// becomes the exit status.
#pragma once

#define TASK_DB_PATH "/tmp/app/cron/Tasktimer.db"
#define TASK_DIR "/tmp/app/cron"
#define CRONTAB_DIR "/tmp/app/cron/crontabs"
#define CRONTAB_PATH "/tmp/app/cron/crontabs/crontab_cfg"
#define SSID_CFG_PREFIX "/tmp/app/cron/crontabs/wtp_ssid_cfg."
#define DLS_CONF_PATH "/tmp/app/dlsConf"
#define TIME_CONF_PATH "/tmp/timeConf"
#define CROND_STOP_PATH "/tmp/crond_stop"

typedef int (*CommandHandler)(char **argv, int argc);

struct CommandEntry {
  CommandHandler handler;
  const char *command;
  const char *help;
  const char *const *usage;  // each line ends with its own newline; null ends the list
};

enum { COMMAND_COUNT = 8 };
extern const CommandEntry kCommandTable[COMMAND_COUNT];

int gen_cronTable(char **argv, int argc);  // genTb
int showTasks(char **argv, int argc);      // show
int exportJson(char **argv, int argc);     // json
int addTask(char **argv, int argc);        // add
int delTask(char **argv, int argc);        // del
int modTask(char **argv, int argc);        // mod
int genTaskfile(char **argv, int argc);    // exec
int checkDls(char **argv, int argc);       // chkdls
