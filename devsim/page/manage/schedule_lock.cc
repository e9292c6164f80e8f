/*
 * Opens the lock file, checks it through its descriptor and polls flock until the lock is won or
 * the wait is over. The open descriptor is the lock: take_schedule_lock hands it to the caller,
 * and release_schedule_lock gives the turn back by closing it.
 */
#include "schedule_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "monotonic_ms.h"

enum { RETRY_MS = 20 };

static bool safe_owner(const struct stat &st) {
  return st.st_uid == geteuid() || st.st_uid == 0;
}

// The lock file, opened without following a link at either name, or -1
// when the folder or the file is not as the lock needs them.
static int open_lock_file() {
  int folder = open(SCHEDULE_LOCK_FOLDER, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  struct stat st;
  if (fstat(folder, &st) != 0 || !safe_owner(st) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    close(folder);
    return -1;
  }
  int fd = openat(folder, SCHEDULE_LOCK_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  close(folder);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) ||
      st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}


int take_schedule_lock() {
  int fd = open_lock_file();
  if (fd < 0) return SCHEDULE_LOCK_REFUSED;
  long long until = monotonic_ms() + SCHEDULE_LOCK_SECONDS * 1000LL;
  for (;;) {
    // flock itself has no time limit, so it is tried without blocking every 20 ms. The try comes
    // before the look at the clock, so at least one is made.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) break;
    if (monotonic_ms() >= until) {
      close(fd);
      return SCHEDULE_LOCK_BUSY;
    }
    usleep(RETRY_MS * 1000);
  }
  close(fd);
  return SCHEDULE_LOCK_REFUSED;
}

void release_schedule_lock(int lock) {
  if (lock >= 0) close(lock);
}
