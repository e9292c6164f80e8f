#include "request/upload_temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "device/device_paths.h"

// The stream is opened on the descriptor that creation returned, so the name
// is never opened a second time; it is unlinked before any data arrives.
int open_upload_temp_file(FILE **out) {
  *out = nullptr;
  char path[] = UPLOAD_TEMP_PATTERN;
  int fd = mkstemp(path);
  if (fd < 0) return 2;
  FILE *file = fchmod(fd, 0600) == 0 ? fdopen(fd, "w+b") : nullptr;
  unlink(path);
  if (!file) {
    close(fd);
    return 2;
  }
  *out = file;
  return 0;
}
