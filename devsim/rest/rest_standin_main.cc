// rest_standin: the emulated switch's REST service stand-in, a small HTTP
// server on 127.0.0.1 that serves many connections at once from one process.
// The whole switch starts it at boot; the quick emulation's switch-init
// starts the one of the build it runs.
//
//   rest_standin [--port N] [--record FILE] [--state FILE] [--on-reboot COMMAND] [--tmp DIR]
//
// --record appends each PATCH and POST it was asked to FILE; --state keeps
// the port states, the reboots and the log in FILE (read at the start,
// rewritten after each change: the whole switch's platform keeps it across a
// restart); --on-reboot
// runs COMMAND with /bin/sh once an accepted reboot request was answered
// (the emulated switch passes its reboot there); --tmp names the switch's
// /tmp, where the time files that give the log's local time are (tests pass
// a folder of their own).
#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rest_server.h"
#include "rest_state.h"
#include "rest_state_file.h"

namespace {

struct Options {
  int port = 8000;
  ServerOptions server{nullptr, nullptr, "/tmp", nullptr};
};

int usage(FILE *to, int status) {
  fprintf(to, "usage: rest_standin [--port N] [--record FILE] [--state FILE] [--on-reboot COMMAND] [--tmp DIR]\n");
  return status;
}

int listenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (sockaddr *)&addr, sizeof addr) != 0 || listen(fd, kMaxConnections) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  static const option kLong[] = {{"port", required_argument, nullptr, 'p'},
                                 {"record", required_argument, nullptr, 'r'},
                                 {"state", required_argument, nullptr, 's'},
                                 {"on-reboot", required_argument, nullptr, 'b'},
                                 {"tmp", required_argument, nullptr, 't'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = getopt_long(argc, argv, "h", kLong, nullptr)) != -1) {
    switch (opt) {
      case 'p': options.port = atoi(optarg); break;
      case 'r': options.server.record = optarg; break;
      case 's': options.server.state_file = optarg; break;
      case 'b': options.server.on_reboot = optarg; break;
      case 't': options.server.tmp_dir = optarg; break;
      case 'h': return usage(stdout, 0);
      default: return usage(stderr, 2);
    }
  }
  if (optind != argc || options.port < 1 || options.port > 65535) return usage(stderr, 2);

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
  if (options.server.state_file && restStateLoad(&state, options.server.state_file))
    fprintf(stderr, "REST service: state read from %s\n", options.server.state_file);
  serveForever(listener, &state, &options.server);
}
