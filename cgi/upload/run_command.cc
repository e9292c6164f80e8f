#include "upload/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/device_paths.h"
#include "upload/quiet_command.h"

void strip_newline(char *text) {
  if (!text || !text[0]) return;
  size_t length = strlen(text);
  if (text[length - 1] == '\n') text[length - 1] = '\0';
}

namespace {

long long now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Starts "/bin/sh -c command" in a process group of its own, with its
// standard output on a pipe whose read end goes to *out. Standard input and
// error are this process's, as with popen; no other descriptor is passed on.
pid_t start_shell(const char *command, int *out) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return -1;
  }
  if (child == 0) {
    setpgid(0, 0);
    if (ends[1] != STDOUT_FILENO) dup2(ends[1], STDOUT_FILENO);
    close_descriptors_from(3);
    execl(SHELL_PATH, "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
  setpgid(child, child);  // whichever of the two runs first
  close(ends[1]);
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  *out = ends[0];
  return child;
}

int ms_left(long long deadline) {
  long long left = deadline - now_ms();
  return left <= 0 ? 0 : (int)left;
}

// 1 when the pipe has data or has reached its end within wait_ms, else 0.
// An error of poll is left for read() to report.
int pipe_ready(int fd, int wait_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

struct first_line {
  char text[COMMAND_LINE_SIZE];
  int length;
  int complete;  // a line end came, or COMMAND_LINE_SIZE - 1 characters did
};

// Reads up to the end of the first line. 1 when the line is complete or the
// pipe ended, 0 when the deadline passed first.
int read_first_line(int fd, first_line *line, long long deadline) {
  while (!line->complete) {
    if (!pipe_ready(fd, ms_left(deadline))) return 0;
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;  // every holder closed the pipe
    line->text[line->length++] = c;
    if (c == '\n' || line->length == COMMAND_LINE_SIZE - 1) line->complete = 1;
  }
  return 1;
}

enum { DRAIN_SLICE_MS = 20 };
enum shell_wait { SHELL_ENDED, SHELL_TIMED_OUT, SHELL_WAIT_FAILED };

// Reads and drops output until the shell has ended, so that a command that
// prints more than one line is not ended by SIGPIPE and its exit status is
// kept. Once the shell has ended nothing more is awaited: work it left in
// the background may hold the pipe for ever.
shell_wait wait_for_shell(pid_t shell, int fd, long long deadline, int *status) {
  int pipe_open = 1;
  for (;;) {
    pid_t done = waitpid(shell, status, WNOHANG);
    if (done == shell) return SHELL_ENDED;
    if (done < 0 && errno != EINTR) return SHELL_WAIT_FAILED;
    int wait_ms = ms_left(deadline);
    if (wait_ms == 0) return SHELL_TIMED_OUT;
    if (wait_ms > DRAIN_SLICE_MS) wait_ms = DRAIN_SLICE_MS;
    if (!pipe_open) {
      usleep((useconds_t)wait_ms * 1000);
    } else if (pipe_ready(fd, wait_ms)) {
      char drop[4096];
      ssize_t got = read(fd, drop, sizeof drop);
      if (got == 0 || (got < 0 && errno != EINTR)) pipe_open = 0;
    }
  }
}

}  // namespace

// The first line is awaited until a whole line is written or every holder
// of the pipe has closed it: work put in the background with "&" inherits
// the pipe, and the image check relies on waiting for its first line. After
// that only the shell itself is awaited. Nothing is awaited longer than
// COMMAND_TIME_LIMIT_MS: a command still running then is killed with its
// process group and counts as failed.
int run_command_capture(const char *command, const char *mode, char *line, int line_size) {
  (void)mode;  // always "r": the command's output is read
  if (line && line_size > 0) line[0] = '\0';
  int fd = -1;
  pid_t shell = start_shell(command, &fd);
  if (shell < 0) {
    perror("popen");
    return -1;
  }
  long long deadline = now_ms() + COMMAND_TIME_LIMIT_MS;
  first_line first = {};
  int status = 0;
  shell_wait waited = SHELL_TIMED_OUT;
  if (read_first_line(fd, &first, deadline)) waited = wait_for_shell(shell, fd, deadline, &status);
  close(fd);
  if (waited == SHELL_TIMED_OUT) {
    kill(-shell, SIGKILL);
    kill(shell, SIGKILL);
    while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  if (waited == SHELL_WAIT_FAILED) {
    perror("pclose");
    return -1;
  }
  if (WIFSIGNALED(status)) return -1;
  if (line && line_size > 0 && first.length > 0) {
    first.text[first.length] = '\0';
    strip_newline(first.text);
    snprintf(line, (size_t)line_size, "%s", first.text);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
