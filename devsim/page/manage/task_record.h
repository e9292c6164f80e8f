// One task as Tasktimer's export holds it, read by name from the export as
// it streams by (memory stays bounded however many tasks there are).
#pragma once

#include "task_fields.h"

struct task_record {
  int found;                       // 0: no task of that name
  char name[TASK_NAME_LIMIT + 1];
  int enable;
  int action;
  char status[24];
  char mask[24];
  char period[40];
};

// Reads the tasks named by names[0] to names[count - 1] (count at most 2)
// into records[0..count-1]. Gives 0, or -1 when the export could not be
// read (every record then reads as not found).
int read_task_records(const char *const *names, task_record *records, int count);
