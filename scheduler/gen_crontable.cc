// genTb: the cron table from the task database, in UTC, with the time zone
// and daylight saving applied; then installed with crontab.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "civil_time.h"
#include "cron_lines.h"
#include "dls_state.h"
#include "dst_window.h"
#include "regular_file.h"
#include "task_db.h"
#include "tasktimer.h"
#include "time_conf.h"

static int writeCronTable(int argc) {
  ScheduleTask *list = nullptr;
  DbResult read = loadTaskList(1, &list);
  if (argc != 2) {
    printf("Tasktimer genTb\n");
    freeTaskList(list);
    return 0;
  }
  // A database that cannot be read is not an empty one: the installed
  // table, and the state recorded with it, stay as they are.
  if (read != DB_DONE) {
    sayDatabaseUnreadable();
    return 1;
  }
  static TimeConf conf;
  if (readTimeConf(TIME_CONF_PATH, &conf) != 0) {
    // Without the switch's time every line would fire at the wrong hour.
    printf("Error:%s can not be read!\n", TIME_CONF_PATH);
    freeTaskList(list);
    return 1;
  }
  int64_t now = static_cast<int64_t>(time(nullptr));
  bool on = dstInForce(&conf, now);
  int32_t offset = offsetInForce(&conf, on);

  int result = 1;
  FILE *table = nullptr;
  if (writeDlsState(DLS_CONF_PATH, on, offset) != 0) {
    printf("Error:file can not be created!");
  } else if (!(table = createRegularFile(CRONTAB_PATH))) {
    printf("Error:Task file: '%s' can not be created!\n", CRONTAB_PATH);
  } else {
    int64_t year = utcFields(now).year;
    for (const ScheduleTask *t = list; t; t = t->next) {
      if (t->enable != 0) writeCronLines(table, t, offset, year);
    }
    // A table that could not be written whole (a full disk) is not
    // installed: cron keeps the last complete one.
    bool written = !ferror(table);
    if (fclose(table) != 0) written = false;
    if (!written) {
      printf("Error:Task file: '%s' can not be created!\n", CRONTAB_PATH);
    } else {
      fflush(stdout);
      int ignored = system("crontab " CRONTAB_PATH);
      (void)ignored;
      result = 0;
    }
  }
  freeTaskList(list);
  return result;
}

// Runs of genTb take turns, from reading the database to installing the
// table: add, del, mod and chkdls may start several at once. Without turns
// one run could install a table another is still writing, or install last
// a table made from an older reading of the database, leaving a task just
// added out of cron. Each change to the database is made before its genTb
// starts, so the run that takes the last turn has seen them all. The lock
// is held on the cron table's folder (-1 when it cannot be opened: then
// there are no turns).
static int takeTableTurn() {
  int fd = open(CRONTAB_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return fd;
}

int gen_cronTable(char **, int argc) {
  int turn = takeTableTurn();
  int result = writeCronTable(argc);
  if (turn >= 0) close(turn);  // ends the turn
  return result;
}
