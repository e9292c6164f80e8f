#include "upload/name_lock.h"

#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

enum { LOCK_RETRY_MS = 10 };

// Binds a new socket to name: the socket, or -1 with errno set (EADDRINUSE
// when another socket holds the name). The address is the name after a NUL
// byte and no more, as other programs of the device spell it.
int bind_name(const char *name) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  size_t length = strlen(name);
  if (length > sizeof address.sun_path - 1) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(address.sun_path + 1, name, length);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + length);
  if (bind(fd, (struct sockaddr *)&address, size) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

// A failure other than a holder (no descriptor or memory to spare) is tried
// again within the wait as well: it may pass, and until it does the lock
// counts as held.
int take_lock(const char *name, int wait_ms) {
  for (int waited = 0;; waited += LOCK_RETRY_MS) {
    int fd = bind_name(name);
    if (fd >= 0) return fd;
    int busy = errno == EADDRINUSE;
    if (waited >= wait_ms) return busy ? LOCK_BUSY : LOCK_UNAVAILABLE;
    usleep(LOCK_RETRY_MS * 1000);
  }
}

int lock_is_held(const char *name) {
  int fd = bind_name(name);
  if (fd < 0) return 1;
  close(fd);
  return 0;
}

void release_lock(int lock) {
  if (lock >= 0) close(lock);
}
