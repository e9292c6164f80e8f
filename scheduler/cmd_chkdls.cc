// chkdls: has the cron table rewritten when the daylight-saving state or
// the offset in force changed since it was last written.
#include <stdio.h>
#include <time.h>

#include "dls_check.h"
#include "task_db.h"
#include "tasktimer.h"
#include "time_conf.h"

int checkDls(char **, int argc) {
  if (argc != 2) {
    printf("Tasktimer chkdls\n");
    return 0;
  }
  static TimeConf conf;
  DlsState recorded;
  if (readTimeConf(TIME_CONF_PATH, &conf) != 0) {
    printf("Error:%s can not be read!\n", TIME_CONF_PATH);
    return 1;
  }
  if (readDlsState(DLS_CONF_PATH, &recorded) != 0) {
    printf("Error:%s can not be read!\n", DLS_CONF_PATH);
    return 1;
  }
  if (dlsChanged(&conf, &recorded, static_cast<int64_t>(time(nullptr)))) startGenTb();
  return 0;
}
