#include "exec_call_lock.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "exec_socket.h"

// The name is tried again after a pause that grows to this much, so that a
// waiter notices a released turn quickly without spinning.
enum { FIRST_PAUSE_US = 1000, LONGEST_PAUSE_US = 20 * 1000 };

static long long monotonic_us(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int exec_call_lock_take(const char *name, int wait_ms) {
  struct sockaddr_un TurnAddr;
  if (exec_abstract_address(&TurnAddr, name) != 0) return -1;
  // Closed on exec: neither the server nor the shells started during the
  // turn keep it.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  long long give_up = monotonic_us() + (long long)wait_ms * 1000;
  long pause_us = FIRST_PAUSE_US;
  for (;;) {
    if (bind(fd, (struct sockaddr *)&TurnAddr, sizeof TurnAddr) == 0) return fd;
    if (errno != EADDRINUSE && errno != EINTR) break;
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
