#include "exec_call_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The lock is tried again after a pause that grows to this much, so that a
// waiter notices a released turn quickly without spinning.
enum { FIRST_PAUSE_US = 1000, LONGEST_PAUSE_US = 20 * 1000 };

static long long monotonic_us(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// Opens the lock file without following a link planted in its place and
// without blocking on a FIFO; anything but a regular file is refused. Read
// access is all that flock needs: the file is kept readable for all, so
// that callers of every user take turns whatever umask made it.
static int open_lock_file(const char *path) {
  int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0644);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  if ((st.st_mode & 0444) != 0444 && st.st_uid == geteuid()) fchmod(fd, 0644);
  return fd;
}

int exec_call_lock_take(const char *path, int wait_ms) {
  int fd = open_lock_file(path);
  if (fd < 0) return -1;
  // The turn belongs to this open file, and the descriptor is closed on
  // exec: neither the server nor the shells started during the turn keep it.
  long long give_up = monotonic_us() + (long long)wait_ms * 1000;
  long pause_us = FIRST_PAUSE_US;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    long long left = give_up - monotonic_us();
    if (left <= 0) break;
    if (pause_us > left) pause_us = (long)left;
    struct timespec pause = {0, pause_us * 1000};
    nanosleep(&pause, nullptr);
    if (pause_us < LONGEST_PAUSE_US) pause_us *= 2;
    if (pause_us > LONGEST_PAUSE_US) pause_us = LONGEST_PAUSE_US;
  }
  close(fd);
  return -1;
}

void exec_call_lock_release(int fd) {
  if (fd >= 0) close(fd);
}
