// The cron lines of one task: its local fire time moved to UTC.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "dal.h"

// Writes the task's lines to out for the offset in force (minutes east of
// UTC) and the current UTC year (it decides February's length); returns
// the number of lines. The task's enable is not looked at here.
int writeCronLines(FILE *out, const ScheduleTask *task, int32_t offset, int64_t year);
