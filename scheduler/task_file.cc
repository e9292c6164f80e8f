/*
 * Builds a path by writing a fixed prefix and then the task name, escaped so that it stays one
 * path component. Both path functions share pathWithPrefix, which hands taskFileName whatever room
 * the prefix left.
 */
#include "task_file.h"

#include <stdio.h>
#include <string.h>

#include "tasktimer.h"

static const char *const kTakenNames[] = {
    ".", "..", "Tasktimer.db", "Tasktimer.db-journal", "Tasktimer.db-wal", "Tasktimer.db-shm",
    "crontabs",
};

static bool isTaken(const char *name) {
  for (const char *taken : kTakenNames) {
    if (strcmp(name, taken) == 0) return true;
  }
  return false;
}

int taskFileName(const char *name, char *out, size_t size) {
  if (size == 0) return -1;
  out[0] = '\0';
  size_t used = 0;
  bool taken = isTaken(name);
  for (const char *c = name; *c; ++c) {
    // A taken name has just its first character escaped, so ".." becomes "%2E."; no other name can
    // yield that, because a literal "%" turns into "%25".
    bool escape = *c == '/' || *c == '%' || (taken && c == name);
    int n = escape ? snprintf(out + used, size - used, "%%%02X", static_cast<unsigned char>(*c))
                   : snprintf(out + used, size - used, "%c", *c);
    // Stopping here keeps used below size, so size - used cannot wrap.
    if (n < 0 || static_cast<size_t>(n) >= size - used) return -1;
    used += static_cast<size_t>(n);
  }
  if (used == 0) return -1;  // an empty name names no file
  return 0;
}

static int pathWithPrefix(const char *prefix, const char *name, char *out, size_t size) {
  int n = snprintf(out, size, "%s", prefix);
  if (n < 0 || static_cast<size_t>(n) >= size) return -1;
  return taskFileName(name, out + n, size - static_cast<size_t>(n));
}

int taskFilePath(const char *name, char *out, size_t size) {
  return pathWithPrefix(TASK_DIR "/", name, out, size);
}

int ssidCfgPath(const char *name, char *out, size_t size) {
  return pathWithPrefix(SSID_CFG_PREFIX, name, out, size);
}
