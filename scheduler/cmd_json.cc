// json: the task list as JSON, to standard output or into a file, all tasks
// or those whose names do (or do not) begin with a prefix. String values are
// escaped so that the output parses whatever the texts hold.
#include <stdio.h>
#include <string.h>

#include "json_escape.h"
#include "task_db.h"
#include "tasktimer.h"

static const char kIgnoreTarget[] = "cloud_ignore_output";

struct JsonFilter {
  const char *prefix;  // null: every task
  bool keepMatching;   // true: names beginning with prefix; false: the others
};

static bool beginsWith(const char *name, const char *prefix) {
  return strncmp(name, prefix, strlen(prefix)) == 0;
}

static bool selected(const ScheduleTask *task, const JsonFilter &filter) {
  if (!filter.prefix) return true;
  return beginsWith(task->TaskName, filter.prefix) == filter.keepMatching;
}

static void writeString(FILE *out, const char *key, const char *value, const char *after) {
  fprintf(out, "\"%s\":\"", key);
  writeJsonEscaped(out, value);
  fprintf(out, "\"%s", after);
}

static void writeTasks(FILE *out, const ScheduleTask *list, const JsonFilter &filter, bool withMacs) {
  bool first = true;
  for (const ScheduleTask *t = list; t; t = t->next) {
    if (!selected(t, filter)) continue;
    fputs(first ? "{" : ",{", out);
    first = false;
    writeString(out, "na", t->TaskName, ",");
    fprintf(out, "\"en\":%d,", t->enable);
    fprintf(out, "\"ac\":%d,", t->action);
    if (withMacs) writeString(out, "mal", t->MacList, ",");
    writeString(out, "st", t->status, ",");
    writeString(out, "st_m", t->status_mask, ",");
    writeString(out, "pi", t->period, "}");
  }
}

int exportJson(char **argv, int argc) {
  if (argc != 3 && argc != 4) {
    printf("Tasktimer json <path>\n");
    return 0;
  }
  const char *target = argv[argc - 1];
  JsonFilter filter = {nullptr, true};
  if (argc == 4) filter.prefix = argv[2];
  bool toStdout = strcmp(target, "output") == 0 || strcmp(target, "cloud_output") == 0;
  if (strcmp(target, kIgnoreTarget) == 0) {
    toStdout = true;
    filter.keepMatching = false;
    if (!filter.prefix) filter.prefix = kIgnoreTarget;
  }

  // The database is read first: when it cannot be read, nothing is
  // written, and an existing export is not replaced by an empty one.
  ScheduleTask *list = nullptr;
  if (loadTaskList(0, &list) != DB_DONE) {
    sayDatabaseUnreadable();
    return 1;
  }
  FILE *file = nullptr;
  if (!toStdout) {
    file = fopen(target, "w");
    if (!file) {
      printf("Error:%s can not be created!", target);
      freeTaskList(list);
      return 1;
    }
  }
  int result = 0;
  if (toStdout) {
    fputs("{\"schedule_list\":[", stdout);
    writeTasks(stdout, list, filter, false);
    fputs("]}", stdout);
  } else {
    // A member of an enclosing object: no braces around it.
    fputs("\"schedule_list\":[", file);
    writeTasks(file, list, filter, true);
    fputs("]", file);
    bool written = !ferror(file);
    if (fclose(file) != 0 || !written) {
      printf("Error:%s can not be created!", target);
      result = 1;
    }
  }
  freeTaskList(list);
  return result;
}
