// The client call: starts a fresh server, sends it one exec request, reads
// the exec reply and ends the server again. A process-private semaphore
// serialises the calls of one process's threads; a name in the abstract
// socket namespace makes the calls of different processes take turns.
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "exec_call_lock.h"
#include "exec_server_launch.h"
#include "exec_socket.h"
#include "ztsystemexec.h"

// Result of a call that failed after taking the semaphore.
enum { CLIENT_CALL_FAILED = 1 };

// The new server binds a moment after it is started; the connect is tried
// again this often, for at most this long.
enum { CONNECT_RETRY_NS = 10 * 1000 * 1000 };
enum { CONNECT_GIVE_UP_MS = 2000 };

static sem_t SemId;
static sem_t *gZtKixSemId = nullptr;
// Makes the first use safe when two threads make their first call at once.
static pthread_mutex_t gSemCreateLock = PTHREAD_MUTEX_INITIALIZER;

static int create_semaphore_once(void) {
  int result = 0;
  pthread_mutex_lock(&gSemCreateLock);
  if (!gZtKixSemId) {
    if (sem_init(&SemId, 0, 1) == 0)
      gZtKixSemId = &SemId;
    else
      result = -1;
  }
  pthread_mutex_unlock(&gSemCreateLock);
  return result;
}

// Connects as soon as the new server listens: a name not bound yet
// (ECONNREFUSED, ENOENT) is tried again. A listener whose queue is full
// would hold a blocking connect without end; the send timeout bounds each
// try (EAGAIN), and that is tried again too. -1 on any other error or when
// the server has not come up in time.
static int connect_when_listening(int fd) {
  struct sockaddr_un ServerAddr;
  exec_socket_address(&ServerAddr);
  const struct timeval try_bound = {CONNECT_GIVE_UP_MS / 1000, (CONNECT_GIVE_UP_MS % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &try_bound, sizeof try_bound) != 0) return -1;
  long long give_up = exec_monotonic_ms() + CONNECT_GIVE_UP_MS;
  for (;;) {
    if (connect(fd, (struct sockaddr *)&ServerAddr, sizeof ServerAddr) == 0)
      return 0;
    if (errno != ECONNREFUSED && errno != ENOENT && errno != EAGAIN) return -1;
    if (exec_monotonic_ms() >= give_up) return -1;
    const struct timespec pause = {0, CONNECT_RETRY_NS};
    nanosleep(&pause, nullptr);
  }
}

// How one server's life ended for the call.
enum exchange_outcome {
  EXCHANGE_REPLIED,       // a reply came
  EXCHANGE_FAILED,        // the call fails
  EXCHANGE_NOT_DELIVERED  // no server read the request: it ran nowhere
};

// Ends every server by name, only for a call that holds the turn: a call
// without it cannot tell a server left over from one that runs another
// call's program, and leaves them all alone.
static void end_servers_by_name(bool holds_turn) {
  if (holds_turn) Zt_System_Kill_Exec_Process_Server();
}

// One server's life, from ending any other (with the turn) to reading the
// reply into au1Msg (ZT_SYSTEM_EXEC_MSG_LEN bytes). Without the turn the
// request may be served by a server another call started: servers of one
// user are alike, and each serves the one connection it takes.
static exchange_outcome exchange_with_own_server(const CHR1 *pu1Request, CHR1 *au1Msg,
                                                 bool holds_turn) {
  INT4 started = holds_turn ? Zt_System_Open_Exec_Process_Server() : exec_server_start();
  if (started != 0) return EXCHANGE_FAILED;

  // A server that could not be reached is left for the next call to end; it
  // ends by itself when no caller of its user has come within its bound.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return EXCHANGE_FAILED;
  // Another process may connect to the new server first (the server takes
  // one connection), and the connect is then refused until the give-up.
  exchange_outcome lost = EXCHANGE_NOT_DELIVERED;
  if (connect_when_listening(fd) == 0) {
    // Anyone may bind the service's name first: only a server of the
    // caller's own user or of root is told what to run and believed.
    if (!exec_peer_is_own_or_root(fd)) {
      lost = EXCHANGE_FAILED;
    } else {
      // A connection the server never took in, or one it closed with the
      // request unread, is reset: the kernel says ECONNRESET only then, and
      // a server that has read the whole request never leaves it so.
      bool sent = exec_send_message(fd, pu1Request) == 0;
      if (exec_receive_message(fd, au1Msg, ZT_SYSTEM_EXEC_MSG_LEN, EXEC_WAIT_FOREVER) == 0) {
        close(fd);
        end_servers_by_name(holds_turn);  // normally it has ended already
        return EXCHANGE_REPLIED;
      }
      bool reset = errno == ECONNRESET && au1Msg[0] == '\0';
      lost = (!sent || reset) ? EXCHANGE_NOT_DELIVERED : EXCHANGE_FAILED;
    }
  }
  close(fd);
  end_servers_by_name(holds_turn);
  return lost;
}

// How many servers a request that reached none is offered to. With the
// turn only a hostile connection competes for a server. Without it, other
// calls' connections do, and one queued behind the connection a server
// takes is reset unread when the server stops listening.
enum { DELIVERY_TRIES_WITH_TURN = 2, DELIVERY_TRIES_WITHOUT_TURN = 5 };

// Connects to the new server and reads its reply. A request that reached
// no server is sent again to a fresh one: a connection that sends nothing
// may have taken the first, and ending that server by name frees the way.
// The reply's return code, or CLIENT_CALL_FAILED.
static INT4 exec_with_own_server(const CHR1 *pu1Request, UINT4 u4BufLen, CHR1 *pu1Output,
                                 bool holds_turn) {
  CHR1 au1Msg[ZT_SYSTEM_EXEC_MSG_LEN];
  int tries = holds_turn ? DELIVERY_TRIES_WITH_TURN : DELIVERY_TRIES_WITHOUT_TURN;
  exchange_outcome outcome = EXCHANGE_NOT_DELIVERED;
  while (outcome == EXCHANGE_NOT_DELIVERED && tries-- > 0)
    outcome = exchange_with_own_server(pu1Request, au1Msg, holds_turn);
  if (outcome != EXCHANGE_REPLIED) return CLIENT_CALL_FAILED;

  INT4 i4RetVal = -1;
  CHR1 *pu1Text = nullptr;
  if (Zt_System_Parse_Server_Exec_Result_Message(au1Msg, &i4RetVal, &pu1Text) != 0)
    return CLIENT_CALL_FAILED;
  if (pu1Output) {
    size_t len = strlen(pu1Text);
    if (len + 1 > u4BufLen) return CLIENT_CALL_FAILED;
    memcpy(pu1Output, pu1Text, len + 1);
  }
  return i4RetVal;
}

// Everything between taking and releasing the semaphore. The reply's return
// code, or CLIENT_CALL_FAILED.
static INT4 exec_through_server(const CHR1 *pu1Input, UINT4 u4BufLen,
                                CHR1 *pu1Output, const CHR1 *pu1Path,
                                va_list ArgList) {
  CHR1 au1Msg[ZT_SYSTEM_EXEC_MSG_LEN];
  memset(au1Msg, 0, sizeof au1Msg);
  if (Zt_System_Pack_Client_Exec_Message(pu1Input, pu1Output != nullptr,
                                         pu1Path, ArgList, sizeof au1Msg,
                                         au1Msg) != 0)
    return CLIENT_CALL_FAILED;
  // With the turn this call may end servers by name: no call of another
  // process is under way. A turn that does not come in time, or that
  // another user holds, is not waited for: the call goes on without it and
  // ends no server by name.
  int turn = exec_call_lock_take(ZT_SYSTEM_EXEC_TURN_NAME, EXEC_CALL_LOCK_WAIT_MS);
  INT4 i4Result = exec_with_own_server(au1Msg, u4BufLen, pu1Output, turn >= 0);
  exec_call_lock_release(turn);
  return i4Result;
}

INT4 Zt_System_Client_Exec_Process(const CHR1 *pu1Input, UINT4 u4BufLen,
                                   CHR1 *pu1Output, const CHR1 *pu1Path, ...) {
  if (create_semaphore_once() != 0) {
    printf("%s, %04d Create Semaphore fail\n", "Zt_System_Client_Exec_Process",
           752);
    return -1;
  }
  int locked;
  do {
    locked = sem_wait(gZtKixSemId);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    printf("\nZt System Exec semaphore lock failed\n");
    return -1;
  }

  va_list ArgList;
  va_start(ArgList, pu1Path);
  INT4 i4Result = exec_through_server(pu1Input, u4BufLen, pu1Output, pu1Path,
                                      ArgList);
  va_end(ArgList);

  if (sem_post(gZtKixSemId) != 0) {
    printf("\nZt System Exec semaphore unlock failed\n");
    return -1;
  }
  return i4Result;
}
