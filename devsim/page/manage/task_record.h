// One stored task with every value, read from Tasktimer's export into a
// private folder: what a change must be able to put back.
#pragma once
#include "task_fields.h"

// The values as Tasktimer add takes them back.
struct task_record {
  char name[TASK_NAME_LIMIT + 2];
  char enable[16];
  char action[16];
  char macs[1024];
  char status[64];
  char mask[64];
  char period[64];
};

// 1 with *out filled when a task of that name is stored, 0 when none is,
// -1 when the list could not be read or a value of the task does not fit
// the record.
int read_task_record(const char *name, task_record *out);
