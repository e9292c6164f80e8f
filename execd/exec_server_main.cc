// zt_system_exec: a one-shot server. It binds the abstract socket, accepts
// one connection from a process of its own user (refusing any other user's
// and waiting on), reads its exec request (which must come within a few
// seconds), runs the program the request names, answers with the exec reply
// and ends.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "exec_server_request.h"
#include "exec_socket.h"
#include "ztsystemexec.h"

// The exit code when the reply cannot be packed (exit status 255).
enum { EXIT_REPLY_TOO_LONG = -1 };

// A client sends its whole request as soon as it has connected; one that
// has not within this time is dropped, so that a silent connection cannot
// hold the server.
enum { REQUEST_WAIT_MS = 3000 };

// The client connects as soon as the server listens and gives up within a
// few seconds. A server that no caller of its own user has reached within
// this time from its start ends, however many others connect; the bound
// covers waiting for the name, which another server holds until it has
// taken its caller.
enum { CALLER_WAIT_MS = 10000 };
// The name is tried again this often while it is held.
enum { NAME_RETRY_US = 5000 };

// Binds the name as soon as it is free, within the bound.
static int bind_when_free(int fd, const struct sockaddr_un *ServerAddr, long long deadline_ms) {
  for (;;) {
    if (bind(fd, (const struct sockaddr *)ServerAddr, sizeof *ServerAddr) == 0) return 0;
    if (errno != EADDRINUSE && errno != EINTR) return -1;
    if (exec_monotonic_ms() >= deadline_ms) {
      errno = EADDRINUSE;
      return -1;
    }
    usleep(NAME_RETRY_US);
  }
}

// The abstract socket has no file permissions: only a process of the
// server's own user may have programs run as that user.
static bool client_is_own_user(int i4ClientFd) {
  uid_t uid;
  if (exec_peer_uid(i4ClientFd, &uid) != 0) {
    perror("cannot read client credentials");
    return false;
  }
  if (uid != geteuid()) {
    fprintf(stderr, "client of user %u refused\n", (unsigned)uid);
    return false;
  }
  return true;
}

// Accepts connections until one comes from a process of the server's own
// user; any other is closed unread, so another user's connections cannot
// use up the server. -1 when accept fails or the bound passes (ETIMEDOUT).
static int accept_own_caller(int i4ListenFd, long long deadline_ms) {
  for (;;) {
    if (exec_readable_before(i4ListenFd, deadline_ms) != 0) return -1;
    struct sockaddr_un ClientAddr;
    socklen_t SocketLen = sizeof ClientAddr;
    int i4ClientFd = accept(i4ListenFd, (struct sockaddr *)&ClientAddr, &SocketLen);
    if (i4ClientFd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      return -1;
    }
    if (client_is_own_user(i4ClientFd)) return i4ClientFd;
    close(i4ClientFd);
  }
}

// Binds and listens, accepts the own caller's connection and closes the
// listening socket at once: this server never serves a second connection.
// -1 after printing the system error.
static int accept_one_client(void) {
  long long deadline_ms = exec_monotonic_ms() + CALLER_WAIT_MS;
  // Not blocking: a connection that is gone by the accept cannot hold it.
  int i4ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (i4ListenFd < 0) {
    perror("cannot create communication socket");
    return -1;
  }
  struct sockaddr_un ServerAddr;
  exec_socket_address(&ServerAddr);
  if (bind_when_free(i4ListenFd, &ServerAddr, deadline_ms) != 0) {
    perror("cannot bind server socket");
    close(i4ListenFd);
    return -1;
  }
  if (listen(i4ListenFd, 1) != 0) {
    perror("cannot listen the client connect request");
    close(i4ListenFd);
    return -1;
  }
  int i4ClientFd = accept_own_caller(i4ListenFd, deadline_ms);
  if (i4ClientFd < 0) perror("cannot accept client connect request");
  close(i4ListenFd);
  return i4ClientFd;
}

int main() {
  static CHR1 au1Buf[ZT_SYSTEM_EXEC_MSG_LEN];
  static CHR1 au1Output[ZT_SYSTEM_EXEC_MSG_LEN];
  INT4 i4Ret = -1;

  int i4ClientFd = accept_one_client();
  if (i4ClientFd < 0) return 1;
  // The programs it runs must not inherit the connection.
  int flags = fcntl(i4ClientFd, F_GETFD);
  if (flags >= 0) fcntl(i4ClientFd, F_SETFD, flags | FD_CLOEXEC);
  if (exec_receive_message(i4ClientFd, au1Buf, sizeof au1Buf, REQUEST_WAIT_MS) != 0) {
    perror("cannot read client message");
    close(i4ClientFd);
    return 1;
  }
  printf("message from client :\n%s\n", au1Buf);

  // A refused request leaves i4Ret at -1 and the output empty.
  Zt_System_Handle_Client_Exec_Message(au1Buf, &i4Ret, sizeof au1Output,
                                       au1Output);
  printf("exec result (%d) %s\n", (int)i4Ret, au1Output);

  memset(au1Buf, 0, sizeof au1Buf);
  if (Zt_System_Pack_Server_Exec_Result_Message(i4Ret, au1Output, sizeof au1Buf,
                                                au1Buf) != 0) {
    printf("cannot pack exec_result\n");
    close(i4ClientFd);
    return EXIT_REPLY_TOO_LONG;
  }
  printf("message to client :\n%s\n", au1Buf);
  exec_send_message(i4ClientFd, au1Buf);
  close(i4ClientFd);
  return 0;
}
