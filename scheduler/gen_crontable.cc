// genTb: the cron table from the task database, in UTC, with the time zone
// and daylight saving applied; then installed with crontab.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "civil_time.h"
#include "cron_lines.h"
#include "dls_state.h"
#include "dst_window.h"
#include "task_db.h"
#include "tasktimer.h"
#include "time_conf.h"

int gen_cronTable(char **, int argc) {
  ScheduleTask *list = loadTaskList(1);
  if (argc != 2) {
    printf("Tasktimer genTb\n");
    freeTaskList(list);
    return 0;
  }
  static TimeConf conf;
  readTimeConf(TIME_CONF_PATH, &conf);
  int64_t now = static_cast<int64_t>(time(nullptr));
  bool on = dstInForce(&conf, now);
  int32_t offset = offsetInForce(&conf, on);

  int result = 1;
  FILE *table = nullptr;
  if (writeDlsState(DLS_CONF_PATH, on, offset) != 0) {
    printf("Error:file can not be created!");
  } else if (!(table = fopen(CRONTAB_PATH, "w"))) {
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
