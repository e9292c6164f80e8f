#include "upload/advisory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "device/device_file.h"

namespace {

enum { LOCK_RETRY_MS = 10 };

// Opened without blocking and without following a link: whatever squats on
// the path, only a regular file serves as a lock.
int open_lock_file(const char *path) {
  int fd = open_device_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  return fd < 0 ? LOCK_UNAVAILABLE : fd;
}

int try_flock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

int take_lock(const char *path, int wait_ms) {
  int fd = open_lock_file(path);
  if (fd < 0) return fd;
  for (int waited = 0;; waited += LOCK_RETRY_MS) {
    if (try_flock(fd, LOCK_EX) == 0) return fd;
    if (errno != EWOULDBLOCK) {
      close(fd);
      return LOCK_UNAVAILABLE;
    }
    if (waited >= wait_ms) {
      close(fd);
      return LOCK_BUSY;
    }
    usleep(LOCK_RETRY_MS * 1000);
  }
}

// A shared lock is granted exactly when nobody holds the exclusive one; it
// is let go at once.
int lock_is_held(const char *path) {
  int fd = open_lock_file(path);
  if (fd < 0) return 0;
  int held = try_flock(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

void release_lock(int fd) {
  if (fd >= 0) close(fd);
}
