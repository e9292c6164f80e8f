#include "command_capture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// While the pipe is quiet, the shell is looked at this often.
enum { QUIET_SLICE_MS = 20 };

long long monotonic_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct first_line {
  char *text;
  size_t cap;
  size_t len;
  bool done;  // the line end has been seen or the buffer is full
};

// Appends to the first line until its end or a full buffer; the text stays
// terminated (a buffer of 0 bytes is never touched).
void keep(first_line *l, const char *bytes, size_t n) {
  for (size_t i = 0; i < n && !l->done; ++i) {
    if (bytes[i] == '\n' || l->len + 1 >= l->cap) {
      l->done = true;
      break;
    }
    l->text[l->len++] = bytes[i];
    l->text[l->len] = '\0';
  }
}

// Reads what is in the pipe now, without waiting for more.
void drain(int fd, first_line *l) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char chunk[512];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      keep(l, chunk, (size_t)got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

pid_t start_shell(const char *command, int out_fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The tool ignores SIGPIPE for its own output; the command gets the
  // default back so that a pipeline ends as it does from any shell.
  std::signal(SIGPIPE, SIG_DFL);
  if (out_fd == STDOUT_FILENO) {
    fcntl(out_fd, F_SETFD, 0);
  } else if (dup2(out_fd, STDOUT_FILENO) < 0) {
    _exit(127);
  }
  execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
  _exit(127);
}

}  // namespace

int run_capture(const char *command, char *line, size_t cap, int wait_ms) {
  first_line l = {line, cap, 0, cap == 0};
  if (cap > 0) line[0] = '\0';
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("popen");
    return -1;
  }
  pid_t pid = start_shell(command, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    std::perror("popen");
    close(fds[0]);
    return -1;
  }

  long long give_up = monotonic_ms() + wait_ms;
  bool ended = false;
  int status = 0;
  char chunk[512];
  for (;;) {
    long long left = give_up - monotonic_ms();
    if (left <= 0) break;
    struct pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, left < QUIET_SLICE_MS ? (int)left : QUIET_SLICE_MS);
    if (ready > 0) {
      ssize_t got = read(fds[0], chunk, sizeof chunk);
      if (got > 0) {
        keep(&l, chunk, (size_t)got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;  // the end of the output (or a failed read)
    }
    if (ready < 0 && errno != EINTR) break;
    // A quiet pipe: once the shell has ended, its pipeline's output is all
    // in the pipe, and whoever still holds the pipe is in the background.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      drain(fds[0], &l);
      break;
    }
  }
  close(fds[0]);

  while (!ended) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
    } else if (r < 0 && errno != EINTR) {
      return -1;
    } else if (monotonic_ms() >= give_up) {
      return -1;
    } else {
      struct timespec pause = {0, 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
