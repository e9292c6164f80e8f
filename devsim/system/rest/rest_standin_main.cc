// rest_standin: the emulated switch's REST service stand-in, a small HTTP
// server on 127.0.0.1 that answers one connection at a time.
//
//   rest_standin [--port N] [--record FILE] [--state FILE] [--on-reboot COMMAND]
//
// --record appends each PATCH and POST it was asked to FILE; --state keeps
// the port states and the log in FILE (read at the start, rewritten after
// each change: the switch's platform keeps it across a restart); --on-reboot
// runs COMMAND with /bin/sh once an accepted reboot request was answered
// (the emulated switch passes its reboot there).
#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_request.h"
#include "request_record.h"
#include "rest_routes.h"
#include "rest_state.h"
#include "rest_state_file.h"

namespace {

// A client gets this long to send its request.
enum { kRequestTimeoutMs = 3000 };

struct Options {
  int port = 8000;
  const char *record = nullptr;
  const char *state = nullptr;
  const char *on_reboot = nullptr;
};

int usage() {
  fprintf(stderr, "usage: rest_standin [--port N] [--record FILE] [--state FILE] [--on-reboot COMMAND]\n");
  return 2;
}

int listenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void runDetached(const char *command) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
}

void serveOne(int client, RestState *state, const Options *options) {
  static HttpRequest request;  // large; one request at a time
  ReadResult r = httpReadRequest(client, kRequestTimeoutMs, &request);
  if (r == READ_CLOSED) return;
  if (r == READ_BAD || r == READ_TOO_LARGE) {
    const char *body = r == READ_BAD ? "{\"error\": \"bad request\"}" : "{\"error\": \"body too large\"}";
    httpSendAnswer(client, r == READ_BAD ? 400 : 413, "application/json", body, strlen(body));
    return;
  }
  RestAnswer answer;
  restAnswer(state, &request, &answer);
  if (answer.body.cut) {
    answer.status = 500;
    outFree(&answer.body);
    outText(&answer.body, "{\"error\": \"answer too large\"}");
  }
  if (answer.recorded) recordRequest(options->record, &request, answer.status);
  if (answer.recorded && answer.status == 200 && options->state && !restStateSave(state, options->state))
    perror("rest_standin: the state file");
  httpSendAnswer(client, answer.status, answer.content_type, answer.body.data ? answer.body.data : "",
                 answer.body.size);
  outFree(&answer.body);
  if (answer.reboot && options->on_reboot) runDetached(options->on_reboot);
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  static const option kLong[] = {{"port", required_argument, nullptr, 'p'},
                                 {"record", required_argument, nullptr, 'r'},
                                 {"state", required_argument, nullptr, 's'},
                                 {"on-reboot", required_argument, nullptr, 'b'},
                                 {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = getopt_long(argc, argv, "", kLong, nullptr)) != -1) {
    switch (opt) {
      case 'p': options.port = atoi(optarg); break;
      case 'r': options.record = optarg; break;
      case 's': options.state = optarg; break;
      case 'b': options.on_reboot = optarg; break;
      default: return usage();
    }
  }
  if (optind != argc || options.port < 1 || options.port > 65535) return usage();

  signal(SIGPIPE, SIG_IGN);
  signal(SIGCHLD, SIG_IGN);  // the reboot command is not waited for
  int listener = listenOn(options.port);
  if (listener < 0) {
    perror("rest_standin: listen");
    return 1;
  }
  fprintf(stderr, "REST service on 127.0.0.1:%d\n", options.port);
  static RestState state;
  restStateInit(&state);
  if (options.state && restStateLoad(&state, options.state))
    fprintf(stderr, "REST service: state read from %s\n", options.state);
  for (;;) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    serveOne(client, &state, &options);
    close(client);
  }
}
