#include "tasktimer_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

static const char TASKTIMER_PATH[] = "/bin/Tasktimer";
enum { ARG_LIMIT = 12, ENV_LIMIT = 8 };

// The variables the program may need; everything the web server put into
// the CGI environment (request headers among them) stays behind.
static const char *const passed_variables[] = {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX"};

static long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The child's side: output to the pipe, input from /dev/null, then exec.
static void start_child(int out, char *const *argv, char *const *envp) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
  if (null_fd > 2) close(null_fd);
  if (out > 2) close(out);
  execve(TASKTIMER_PATH, argv, envp);
  _exit(127);
}

int run_tasktimer(const char *const *args, output_sink sink, void *context) {
  const char *argv[ARG_LIMIT + 2];
  int argc = 0;
  argv[argc++] = "Tasktimer";
  for (const char *const *a = args; *a; ++a) {
    if (argc > ARG_LIMIT) return -1;
    argv[argc++] = *a;
  }
  argv[argc] = nullptr;

  // "NAME=value" texts built in one bounded buffer.
  static char env_text[ENV_LIMIT][512];
  const char *envp[ENV_LIMIT + 2];
  int envc = 0;
  envp[envc++] = "PATH=/bin:/usr/bin:/sbin:/usr/sbin";
  for (const char *name : passed_variables) {
    const char *value = getenv(name);
    if (!value || envc >= ENV_LIMIT) continue;
    size_t need = strlen(name) + 1 + strlen(value) + 1;
    if (need > sizeof env_text[0]) continue;
    strcpy(env_text[envc], name);
    strcat(env_text[envc], "=");
    strcat(env_text[envc], value);
    envp[envc] = env_text[envc];
    ++envc;
  }
  envp[envc] = nullptr;

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) start_child(pipe_fds[1], (char *const *)argv, (char *const *)envp);
  close(pipe_fds[1]);

  long long deadline = now_ms() + TASKTIMER_SECONDS * 1000LL;
  int overran = 0;
  char buffer[4096];
  // Until every holder of the pipe closed it (a background child that
  // keeps it open only delays the end up to the bound).
  for (;;) {
    long long left = deadline - now_ms();
    if (left <= 0) {
      overran = 1;
      break;
    }
    struct pollfd p = {pipe_fds[0], POLLIN, 0};
    int ready = poll(&p, 1, (int)(left > 1000 ? 1000 : left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      overran = 1;
      break;
    }
    if (ready == 0) continue;
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    sink(context, buffer, (size_t)got);
  }
  close(pipe_fds[0]);
  if (overran) kill(pid, SIGKILL);

  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, overran ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    if (overran) continue;
    if (now_ms() >= deadline) {
      overran = 1;
      kill(pid, SIGKILL);
      continue;
    }
    usleep(10000);
  }
  if (overran) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void keep_output(void *context, const char *data, size_t length) {
  kept_output *kept = (kept_output *)context;
  size_t room = sizeof kept->text - 1 - kept->length;
  if (length > room) length = room;
  memcpy(kept->text + kept->length, data, length);
  kept->length += length;
  kept->text[kept->length] = '\0';
}
