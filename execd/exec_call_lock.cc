#include "exec_call_lock.h"

#include <errno.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "exec_socket.h"

// A holder that cannot be told is tried again after a pause that grows to
// this much.
enum { FIRST_PAUSE_US = 1000, LONGEST_PAUSE_US = 20 * 1000 };

// Each waiter keeps one connection in the holder's queue while it watches.
enum { TURN_QUEUE = SOMAXCONN };

// The holder of a turn as a waiter sees it.
enum holder_seen {
  HOLDER_LET_GO,     // own user or root, and it let go while watched
  HOLDER_STAYED,     // own user or root, still holding at the deadline
  HOLDER_UNTRUSTED,  // another user, or credentials the kernel cannot give
  HOLDER_UNKNOWN     // not listening, its queue full, or the name just freed
};

// Connects to the holder without being accepted; the connection carries the
// credentials the holder listened with, and is reset when it lets go.
static holder_seen watch_holder(const struct sockaddr_un *TurnAddr, long long deadline_ms) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return HOLDER_UNKNOWN;
  holder_seen seen = HOLDER_UNKNOWN;
  if (connect(fd, (const struct sockaddr *)TurnAddr, sizeof *TurnAddr) == 0) {
    if (!exec_peer_is_own_or_root(fd))
      seen = HOLDER_UNTRUSTED;
    else
      seen = exec_readable_before(fd, deadline_ms) == 0 ? HOLDER_LET_GO : HOLDER_STAYED;
  }
  close(fd);
  return seen;
}

int exec_call_lock_take(const char *name, int wait_ms) {
  struct sockaddr_un TurnAddr;
  if (exec_abstract_address(&TurnAddr, name) != 0) return -1;
  // Closed on exec: neither the server nor the shells started during the
  // turn keep it.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  long long give_up = exec_monotonic_ms() + wait_ms;
  long long unknown_give_up = -1;  // set while the holder cannot be told
  long pause_us = FIRST_PAUSE_US;
  for (;;) {
    if (bind(fd, (struct sockaddr *)&TurnAddr, sizeof TurnAddr) == 0) {
      if (listen(fd, TURN_QUEUE) == 0) return fd;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EADDRINUSE) break;
    holder_seen holder = watch_holder(&TurnAddr, give_up);
    long long now = exec_monotonic_ms();
    if (holder == HOLDER_STAYED || holder == HOLDER_UNTRUSTED || now >= give_up) break;
    if (holder == HOLDER_LET_GO) {
      unknown_give_up = -1;
      pause_us = FIRST_PAUSE_US;
      continue;
    }
    if (unknown_give_up < 0) unknown_give_up = now + EXEC_CALL_LOCK_UNKNOWN_HOLDER_MS;
    long long until = unknown_give_up < give_up ? unknown_give_up : give_up;
    if (now >= until) break;
    long long left_us = (until - now) * 1000;
    struct timespec pause = {0, (pause_us < left_us ? pause_us : (long)left_us) * 1000};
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
