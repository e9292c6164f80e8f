#include "request/upload_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "device/device_paths.h"

namespace {

// A file without a name in the folder of the temporary files, where the
// kernel and the file system make one; it can later be linked under a name
// as it is. -1 where they cannot.
int open_nameless_file() {
#ifdef O_TMPFILE
  return open(UPLOAD_TEMP_DIR, O_TMPFILE | O_RDWR, 0600);
#else
  return -1;
#endif
}

// A file made from the pattern, unlinked at once: the name is never opened
// a second time, and it is gone before any data arrives.
int open_unlinked_file() {
  char path[] = UPLOAD_TEMP_PATTERN;
  int fd = mkstemp(path);
  if (fd >= 0) unlink(path);
  return fd;
}

}  // namespace

int open_upload_temp_file(FILE **out) {
  *out = nullptr;
  int fd = open_nameless_file();
  if (fd < 0) fd = open_unlinked_file();
  if (fd < 0) return 2;
  FILE *file = fchmod(fd, 0600) == 0 ? fdopen(fd, "w+b") : nullptr;
  if (!file) {
    close(fd);
    return 2;
  }
  *out = file;
  return 0;
}
