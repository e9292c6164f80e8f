#include "exec_socket.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

void exec_socket_address(struct sockaddr_un *addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  static const char name[] = ZT_SYSTEM_EXEC_SOCKET_NAME;
  static_assert(sizeof name + 1 <= sizeof addr->sun_path, "name fits");
  memcpy(addr->sun_path + 1, name, sizeof name - 1);
}

int exec_receive_message(int fd, CHR1 *buf, size_t size) {
  size_t got = 0;
  memset(buf, 0, size);
  while (got + 1 < size) {
    ssize_t n = recv(fd, buf + got, size - 1 - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    bool ended = memchr(buf + got, '\0', (size_t)n) != nullptr;
    got += (size_t)n;
    if (ended) break;
  }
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
