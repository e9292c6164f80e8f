// Runs the cron line writer and the DST window of Tasktimer for inputs the
// tests choose (a year, an instant), which the program itself takes from
// the clock.
//
//   tasktimer_probe cron YEAR OFFSET    stdin: "name<TAB>period" lines; prints the cron lines
//   tasktimer_probe dst TIMECONF        stdin: instants, one a line; prints "on"/"off" and the offset
//   tasktimer_probe year                stdin: instants; prints the UTC year genTb writes for
//   tasktimer_probe chkdls TIMECONF DLSCONF  stdin: instants; prints whether chkdls rewrites
//   tasktimer_probe dal DB              prints what the task database library answers a
//                                       successful open with (which build of it is loaded)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "civil_time.h"
#include "cron_lines.h"
#include "dal.h"
#include "dls_check.h"
#include "dst_window.h"
#include "time_conf.h"

static int cron(long long year, int offset) {
  char line[512];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    char *tab = strchr(line, '\t');
    if (!tab) continue;
    *tab = '\0';
    ScheduleTask task;
    memset(&task, 0, sizeof task);
    task.TaskName = line;
    task.period = tab + 1;
    writeCronLines(stdout, &task, offset, year);
  }
  return 0;
}

static int dst(const char *path) {
  static TimeConf conf;
  readTimeConf(path, &conf);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    long long now = strtoll(line, nullptr, 10);
    bool on = dstInForce(&conf, now);
    printf("%s %d\n", on ? "on" : "off", offsetInForce(&conf, on));
  }
  return 0;
}

static int year() {
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    printf("%lld\n", static_cast<long long>(utcFields(strtoll(line, nullptr, 10)).year));
  }
  return 0;
}

static int chkdls(const char *conf_path, const char *dls_path) {
  static TimeConf conf;
  readTimeConf(conf_path, &conf);
  DlsState recorded;
  readDlsState(dls_path, &recorded);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    puts(dlsChanged(&conf, &recorded, strtoll(line, nullptr, 10)) ? "changed" : "same");
  }
  return 0;
}

static int dalAnswer(const char *path) {
  DALHandle db = 0;
  printf("%d\n", DAL_openDB_v2(&db, path));
  DAL_closeDB_v2(db);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "cron") == 0) return cron(atoll(argv[2]), atoi(argv[3]));
  if (argc == 3 && strcmp(argv[1], "dst") == 0) return dst(argv[2]);
  if (argc == 2 && strcmp(argv[1], "year") == 0) return year();
  if (argc == 4 && strcmp(argv[1], "chkdls") == 0) return chkdls(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "dal") == 0) return dalAnswer(argv[2]);
  fprintf(stderr, "usage: tasktimer_probe cron YEAR OFFSET | dst TIMECONF | year | chkdls TIMECONF DLSCONF | dal DB\n");
  return 2;
}
