/*
 * Opening and writing share one rule: success is reported only for the whole job, and a descriptor
 * that fails a step is closed here.
 */
#include "device/device_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int open_device_file(const char *path, int flags, mode_t mode) {
  int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  // The type is read from the open descriptor, so replacing the path after the open cannot change
  // what was checked.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

FILE *open_device_file_for_reading(const char *path) {
  int fd = open_device_file(path, O_RDONLY);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, "r");
  // fdopen owns the descriptor only on success.
  if (!file) close(fd);
  return file;
}

int write_all(int fd, const void *data, size_t count) {
  const char *p = (const char *)data;
  while (count > 0) {
    ssize_t written = write(fd, p, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    p += written;
    count -= (size_t)written;
  }
  return 0;
}
