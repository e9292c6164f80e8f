// Where exec writes a task's script: one file directly inside /tmp/app/cron,
// whatever characters the task name holds.
#pragma once
#include <stddef.h>

enum { TASK_PATH_SIZE = 4096 };

// The file name for a task name into out (size bytes, terminated): the name
// itself, except that "/" is written as %2F and "%" as %25, and that a name
// which would denote the folder itself, its parent or a file the folder
// already holds for other purposes (the task database and its journals,
// the crontabs folder) has its first character written as %XX. Different
// names always give different file names. -1 when it does not fit.
int taskFileName(const char *name, char *out, size_t size);

// /tmp/app/cron/<file name> and /tmp/app/cron/crontabs/wtp_ssid_cfg.<file name>;
// -1 when the path does not fit in out.
int taskFilePath(const char *name, char *out, size_t size);
int ssidCfgPath(const char *name, char *out, size_t size);
