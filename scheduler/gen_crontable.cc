// genTb: the cron table from the task database, in UTC, with the time zone
// and daylight saving applied; then installed with crontab.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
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
// is held on the cron table's folder.
//
// A run that stalls with the turn (a crontab that never returns) must not
// hold every later add, del and mod with it: the turn is waited for at most
// TURN_WAIT_MS, polling with pauses that grow to TURN_PAUSE_MAX_MS.
static const int64_t TURN_WAIT_MS = 30000;
static const int64_t TURN_PAUSE_FIRST_MS = 10;
static const int64_t TURN_PAUSE_MAX_MS = 1000;

enum TurnResult { TURN_TAKEN, TURN_NONE, TURN_BUSY };

static int64_t monotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

static void pauseMs(int64_t ms) {
  struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  nanosleep(&pause, nullptr);  // cut short by a signal: the next poll comes sooner
}

// Takes the turn into *fd. TURN_NONE when the folder cannot be opened or
// locked at all (then there are no turns, *fd is -1); TURN_BUSY when another
// run held it for the whole wait (*fd is -1).
static TurnResult takeTableTurn(int *fd) {
  *fd = open(CRONTAB_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) return TURN_NONE;
  int64_t deadline = monotonicMs() + TURN_WAIT_MS;
  int64_t pause = TURN_PAUSE_FIRST_MS;
  for (;;) {
    if (flock(*fd, LOCK_EX | LOCK_NB) == 0) return TURN_TAKEN;
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here: no turns
    int64_t left = deadline - monotonicMs();
    if (left <= 0) {
      close(*fd);
      *fd = -1;
      return TURN_BUSY;
    }
    pauseMs(pause < left ? pause : left);
    pause = pause * 2 < TURN_PAUSE_MAX_MS ? pause * 2 : TURN_PAUSE_MAX_MS;
  }
  close(*fd);
  *fd = -1;
  return TURN_NONE;
}

int gen_cronTable(char **, int argc) {
  int turn = -1;
  if (takeTableTurn(&turn) == TURN_BUSY) {
    // The installed table stays; the next genTb to get a turn (the next
    // change's, or chkdls's) installs the database as it is then.
    fprintf(stderr, "Error:cron table is busy, can not be regenerated!\n");
    return 1;
  }
  int result = writeCronTable(argc);
  if (turn >= 0) close(turn);  // ends the turn
  return result;
}
