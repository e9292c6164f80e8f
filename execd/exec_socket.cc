#include "exec_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void exec_socket_address(struct sockaddr_un *addr) {
  static const char name[] = ZT_SYSTEM_EXEC_SOCKET_NAME;
  static_assert(sizeof name + 1 <= sizeof addr->sun_path, "name fits");
  exec_abstract_address(addr, name);
}

int exec_abstract_address(struct sockaddr_un *addr, const char *name) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  size_t len = strlen(name);
  if (len + 1 > sizeof addr->sun_path) return -1;
  memcpy(addr->sun_path + 1, name, len);
  return 0;
}

long long exec_monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int exec_readable_before(int fd, long long deadline_ms) {
  for (;;) {
    long long left = deadline_ms - exec_monotonic_ms();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, (int)left);
    if (ready > 0) return 0;
    if (ready < 0 && errno != EINTR) return -1;
  }
}

int exec_receive_message(int fd, CHR1 *buf, size_t size, int wait_ms) {
  memset(buf, 0, size);
  if (size == 0) return 0;
  long long deadline_ms = exec_monotonic_ms() + wait_ms;
  // The NUL is taken in as well, so that nothing the peer sent is left
  // unread when the message fills the buffer exactly.
  size_t got = 0;
  while (got < size) {
    if (wait_ms >= 0 && exec_readable_before(fd, deadline_ms) != 0) return -1;
    ssize_t n = recv(fd, buf + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    bool ended = memchr(buf + got, '\0', (size_t)n) != nullptr;
    got += (size_t)n;
    if (ended) break;
  }
  buf[size - 1] = '\0';
  return 0;
}

int exec_send_message(int fd, const CHR1 *text) {
  size_t len = strlen(text) + 1;
  while (len > 0) {
    ssize_t n = send(fd, text, len, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    text += n;
    len -= (size_t)n;
  }
  return 0;
}

int exec_peer_uid(int fd, uid_t *uid) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      len != sizeof cred)
    return -1;
  *uid = cred.uid;
  return 0;
}

bool exec_peer_is_own_or_root(int fd) {
  uid_t uid;
  if (exec_peer_uid(fd, &uid) != 0) return false;
  return uid == geteuid() || uid == 0;
}
