/*
 * Reads a 32-bit minute offset from the switch's files and formats epoch seconds shifted by it.
 * switchUtcOffsetMinutes picks the file by how int32At ended; localTimeText takes the offset as a
 * plain number and touches no file.
 */
#include "local_time.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

enum FieldResult { FIELD_NO_FILE, FIELD_READ, FIELD_MISSING };

// The native 32-bit number at byte offset of tmp_dir/name. The file is
// opened without following a link and without blocking on a fifo.
FieldResult int32At(const char *tmp_dir, const char *name, off_t offset, int32_t *value) {
  char path[512];
  int n = snprintf(path, sizeof path, "%s/%s", tmp_dir, name);
  if (n < 0 || (size_t)n >= sizeof path) return FIELD_NO_FILE;
  // A symbolic link as the last path component makes open fail, so it counts as no file at all.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FIELD_NO_FILE;
  FieldResult result = FIELD_MISSING;
  struct stat st;
  unsigned char bytes[4];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
      pread(fd, bytes, sizeof bytes, offset) == (ssize_t)sizeof bytes) {
    memcpy(value, bytes, sizeof bytes);
    result = FIELD_READ;
  }
  close(fd);
  return result;
}

}  // namespace

int switchUtcOffsetMinutes(const char *tmp_dir) {
  int32_t value = 0;
  FieldResult dls = int32At(tmp_dir, "app/dlsConf", 8, &value);
  if (dls == FIELD_READ) return value;
  // A dlsConf that opens but fails the checks ends the search; timeConf is not consulted.
  if (dls == FIELD_MISSING) return 0;
  return int32At(tmp_dir, "timeConf", 280, &value) == FIELD_READ ? value : 0;
}

void localTimeText(long long epoch, int offset_minutes, char *out, size_t size) {
  // Epoch 0 with offset 60 becomes 3600, shown as 1970-01-01 01:00:00; gmtime_r adds no zone of
  // its own.
  time_t t = (time_t)(epoch + (long long)offset_minutes * 60);
  tm parts;
  if (size == 0) return;
  if (!gmtime_r(&t, &parts) || !strftime(out, size, "%Y-%m-%d %H:%M:%S", &parts)) out[0] = '\0';
}
