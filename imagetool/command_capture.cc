#include "command_capture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monotonic_clock.h"
#include "started_processes.h"

namespace {

// While the pipe is quiet, the shell is looked at this often.
enum { QUIET_SLICE_MS = 20 };

// Exit codes from 126 up are the shell's own: the command could not be run
// (126, 127) or was ended by a signal (128 + its number).
enum { FIRST_SHELL_EXIT_CODE = 126 };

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
  // A group of its own, so that everything the command starts can be
  // ended at once.
  setpgid(0, 0);
  // The tool ignores SIGPIPE for its own output and SIGXFSZ so that a write
  // past the file size limit fails instead of ending it; ignored signals
  // stay ignored across exec, so the command gets the defaults back and a
  // pipeline ends as it does from any shell.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  if (out_fd == STDOUT_FILENO) {
    fcntl(out_fd, F_SETFD, 0);
  } else if (dup2(out_fd, STDOUT_FILENO) < 0) {
    _exit(127);
  }
  execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
  _exit(127);
}

// Whether the shell has exited, leaving it unreaped: its zombie keeps its
// number, and with it the group's, from being reused before the group is
// killed.
bool shell_ended(pid_t pid) {
  siginfo_t info;
  info.si_pid = 0;
  return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

capture_result result_of(int status) {
  if (!WIFEXITED(status)) return CAPTURE_FAILED;
  int code = WEXITSTATUS(status);
  if (code == 0) return CAPTURE_DONE;
  return code < FIRST_SHELL_EXIT_CODE ? CAPTURE_REFUSED : CAPTURE_FAILED;
}

}  // namespace

capture_result run_capture(const char *command, char *line, size_t cap, int wait_ms) {
  first_line l = {line, cap, 0, cap == 0};
  if (cap > 0) line[0] = '\0';
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("popen");
    return CAPTURE_FAILED;
  }
  // Orphans of the command's descendants come to this process instead of
  // the system's first process, where they can still be found and ended.
  // Where the kernel refuses, those that still hold the output are found
  // by it.
  bool adopts = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
  struct stat output;
  bool output_known = !adopts && fstat(fds[0], &output) == 0;
  pid_t pid = start_shell(command, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    std::perror("popen");
    close(fds[0]);
    return CAPTURE_FAILED;
  }
  // Set from both sides: whichever runs first, the group exists before
  // anything could have to be killed through it.
  setpgid(pid, pid);

  long long give_up = monotonic_ms() + wait_ms;
  bool ended = false;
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
    if (shell_ended(pid)) {
      ended = true;
      drain(fds[0], &l);
      break;
    }
  }
  close(fds[0]);

  while (!ended && monotonic_ms() < give_up) {
    ended = shell_ended(pid);
    if (!ended) {
      struct timespec pause = {0, 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  // A command still running at the bound is ended with all it started,
  // half-way or not: it gave no answer, and nothing may outlive the tool's
  // wait for it.
  int status = 0;
  bool reaped = end_started_processes(pid, output_known ? &output : nullptr, &status);
  return ended && reaped ? result_of(status) : CAPTURE_FAILED;
}
