#include "rest_server.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "http_request.h"
#include "out_buffer.h"
#include "request_record.h"
#include "rest_routes.h"
#include "rest_state.h"
#include "rest_state_file.h"

namespace {

// A connection whose answer is out stays open at most kLingerMs for the
// client to take it: closing with unread input would reset the connection
// and could throw the answer away before the client read it.
enum { kInputCap = kHeadSize + kBodySize, kFirstInput = 2048, kLingerMs = 2000, kAcceptPauseMs = 200 };

struct Connection {
  int fd;  // -1: the slot is free
  char *in;
  size_t in_size;
  size_t in_capacity;
  OutBuffer out;
  size_t sent;
  bool answering;     // the request was read; out holds its answer
  bool draining;      // the answer is out: what the client still sends is read and dropped
  bool reboot_after;  // run the reboot command once the answer is out
  long long last_ms;  // when it last sent or took something
};

Connection conns[kMaxConnections];
size_t queued_bytes;  // the answers' bytes held by all connections
long long accept_paused_until;  // monotonic ms; 0: accepting

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void runDetached(const char *command) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
}

void closeConnection(Connection *c, const ServerOptions *options) {
  close(c->fd);
  c->fd = -1;
  free(c->in);
  c->in = nullptr;
  queued_bytes -= c->out.size;
  outFree(&c->out);
  if (c->reboot_after && options->on_reboot) runDetached(options->on_reboot);
  c->reboot_after = false;
}

void queueAnswer(Connection *c, int status, const char *content_type, const char *body, size_t size) {
  outInit(&c->out, size + 512);
  httpAnswerHead(&c->out, status, content_type, size);
  outBytes(&c->out, body, size);
  queued_bytes += c->out.size;
  c->answering = true;
  c->sent = 0;
  free(c->in);
  c->in = nullptr;
  c->in_size = c->in_capacity = 0;
}

void queueError(Connection *c, int status, const char *json) {
  queueAnswer(c, status, "application/json", json, strlen(json));
}

// What a change alters: the state file is rewritten only when this differs
// from what was last written (a GET, a refused change or a quiet loop costs
// no write).
struct Fingerprint {
  int log_first;
  int log_count;
  long long reboots;
  bool port_on[kPortCount + 1];
};
Fingerprint saved;

Fingerprint fingerprintOf(const RestState *state) {
  Fingerprint f{};
  f.log_first = state->log_first;
  f.log_count = state->log_count;
  f.reboots = state->reboots;
  memcpy(f.port_on, state->port_on, sizeof f.port_on);
  return f;
}

void keepState(const RestState *state, const ServerOptions *options) {
  if (!options->state_file) return;
  Fingerprint now = fingerprintOf(state);
  if (memcmp(&now, &saved, sizeof now) == 0) return;
  if (restStateSave(state, options->state_file)) saved = now;
  else perror("rest_standin: the state file");
}

// Only a GET can have a large answer (up to 1 MiB, the whole log): one that
// finds the answers' budget spent gets 503. A change is always carried out
// and answered, so its answer never says otherwise.
void answerRequest(Connection *c, const HttpRequest *request, RestState *state, const ServerOptions *options) {
  if (strcmp(request->method, "GET") == 0 && queued_bytes >= kOutputBudget)
    return queueError(c, 503, "{\"error\": \"busy, try again\"}");
  RestContext context{state, options->tmp_dir, nowMs()};
  restFinishResets(state, context.now_ms);  // a reset due by now shows in the answer
  RestAnswer answer;
  restAnswer(&context, request, &answer);
  if (answer.body.cut) {
    answer.status = 500;
    outFree(&answer.body);
    outText(&answer.body, "{\"error\": \"answer too large\"}");
  }
  if (answer.recorded) recordRequest(options->record, request, answer.status);
  keepState(state, options);
  queueAnswer(c, answer.status, answer.content_type, answer.body.data ? answer.body.data : "", answer.body.size);
  c->reboot_after = answer.reboot;
  outFree(&answer.body);
}

// Sends what the socket takes; once all is out, ends the sending side and
// drains. False once the connection is done with.
bool sendSome(Connection *c, const ServerOptions *options, long long now) {
  while (c->sent < c->out.size) {
    ssize_t n = send(c->fd, c->out.data + c->sent, c->out.size - c->sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    c->sent += (size_t)n;
    c->last_ms = now;
  }
  queued_bytes -= c->out.size;
  outFree(&c->out);
  shutdown(c->fd, SHUT_WR);
  if (c->reboot_after && options->on_reboot) runDetached(options->on_reboot);
  c->reboot_after = false;
  c->draining = true;
  c->last_ms = now;
  return true;
}

// Reads and drops what the client still sends; false at its end.
bool drain(Connection *c) {
  char sink[4096];
  for (;;) {
    ssize_t n = read(c->fd, sink, sizeof sink);
    if (n > 0) continue;
    return n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Reads what has come and answers once the request is whole; false once the
// connection is done with.
bool readSome(Connection *c, RestState *state, const ServerOptions *options, long long now) {
  if (c->in_size == c->in_capacity) {
    size_t want = c->in_capacity ? c->in_capacity * 2 : (size_t)kFirstInput;
    if (want > (size_t)kInputCap) want = kInputCap;
    if (want == c->in_capacity) return false;  // cannot happen: the reader decides before
    char *grown = (char *)realloc(c->in, want);
    if (!grown) return false;
    c->in = grown;
    c->in_capacity = want;
  }
  ssize_t n = read(c->fd, c->in + c->in_size, c->in_capacity - c->in_size);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;  // the client left before its request was whole
  c->in_size += (size_t)n;
  c->last_ms = now;
  HttpRequest request;
  switch (httpParseRequest(c->in, c->in_size, &request)) {
    case HTTP_INCOMPLETE: return true;
    case HTTP_OK: answerRequest(c, &request, state, options); break;
    case HTTP_BAD: queueError(c, 400, "{\"error\": \"bad request\"}"); break;
    case HTTP_TOO_LARGE: queueError(c, 413, "{\"error\": \"body too large\"}"); break;
  }
  return sendSome(c, options, now);
}

bool isIdle(const Connection *c) { return c->fd >= 0 && (!c->answering || c->draining); }

// The connection idle the longest (waiting for its request, or draining
// after its answer), or -1.
int oldestIdle() {
  int oldest = -1;
  for (int i = 0; i < kMaxConnections; i++) {
    if (isIdle(&conns[i]) && (oldest < 0 || conns[i].last_ms < conns[oldest].last_ms)) oldest = i;
  }
  return oldest;
}

int freeSlot() {
  for (int i = 0; i < kMaxConnections; i++) {
    if (conns[i].fd < 0) return i;
  }
  return -1;
}

// Takes the waiting connections while there is room. A new one beyond
// kMaxConnections, or beyond the descriptors the process may open, closes
// the one idle the longest; with none to close, the listen queue holds it
// (a shortage of descriptors pauses accepting for kAcceptPauseMs).
void acceptAll(int listener, const ServerOptions *options, long long now) {
  for (;;) {
    if (freeSlot() < 0 && oldestIdle() < 0) return;
    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EMFILE && errno != ENFILE) return;  // none waiting
      int oldest = oldestIdle();
      if (oldest < 0) {
        accept_paused_until = now + kAcceptPauseMs;
        return;
      }
      closeConnection(&conns[oldest], options);
      continue;
    }
    int slot = freeSlot();
    if (slot < 0) {
      slot = oldestIdle();
      closeConnection(&conns[slot], options);
    }
    Connection *c = &conns[slot];
    c->fd = fd;
    c->in = nullptr;
    c->in_size = c->in_capacity = 0;
    outInit(&c->out, 0);
    c->sent = 0;
    c->answering = false;
    c->draining = false;
    c->reboot_after = false;
    c->last_ms = now;
  }
}

}  // namespace

void serveForever(int listener, RestState *state, const ServerOptions *options) {
  saved = fingerprintOf(state);
  for (int i = 0; i < kMaxConnections; i++) {
    conns[i].fd = -1;
    conns[i].in = nullptr;
    outInit(&conns[i].out, 0);
  }
  static pollfd fds[kMaxConnections + 1];
  static int slot_of[kMaxConnections + 1];
  for (;;) {
    long long now = nowMs();
    long long wake = restFinishResets(state, now);
    keepState(state, options);
    int count = 0;
    bool accepting = now >= accept_paused_until;
    bool slot_or_idle = false;
    for (int i = 0; i < kMaxConnections; i++) {
      Connection *c = &conns[i];
      if (c->fd < 0 || isIdle(c)) slot_or_idle = true;
      if (c->fd < 0) continue;
      long long idle_end = c->last_ms + (c->draining ? (long long)kLingerMs : (long long)kIdleMs);
      if (now >= idle_end) {
        closeConnection(c, options);
        slot_or_idle = true;
        continue;
      }
      if (wake < 0 || idle_end < wake) wake = idle_end;
      bool sending = c->answering && !c->draining;
      fds[count] = pollfd{c->fd, (short)(sending ? POLLOUT : POLLIN), 0};
      slot_of[count++] = i;
    }
    // With every slot answering, or no descriptor to spare, new clients wait
    // in the listen queue.
    if (!accepting && (wake < 0 || accept_paused_until < wake)) wake = accept_paused_until;
    if (accepting && slot_or_idle) {
      fds[count] = pollfd{listener, POLLIN, 0};
      slot_of[count++] = -1;
    }
    int timeout = -1;
    if (wake >= 0) timeout = wake > now ? (int)(wake - now) : 0;
    if (poll(fds, (nfds_t)count, timeout) < 0) continue;  // EINTR; nothing else is expected
    now = nowMs();
    for (int k = 0; k < count; k++) {
      if (!fds[k].revents) continue;
      if (slot_of[k] < 0) {
        acceptAll(listener, options, now);
        continue;
      }
      // The listener comes last: no slot changes hands before its turn.
      Connection *c = &conns[slot_of[k]];
      bool open = c->draining ? drain(c) : c->answering ? sendSome(c, options, now) : readSome(c, state, options, now);
      if (!open) closeConnection(c, options);
    }
  }
}
