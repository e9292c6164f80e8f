#include "tasktimer_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monotonic_ms.h"
#include "run_processes.h"

#ifndef PR_SET_CHILD_SUBREAPER
#define PR_SET_CHILD_SUBREAPER 36
#endif

static const char TASKTIMER_PATH[] = "/bin/Tasktimer";
// The environment entry that marks the processes of a run; its value is
// this process's id.
static const char RUN_MARK_NAME[] = "MANAGE_CGI_RUN";
enum {
  ARG_LIMIT = 12,
  ENV_LIMIT = 8,
  SLICE_MS = 100,      // a wait is renewed at least this often
  END_ALL_MS = 2000,   // killing what is left: a few rounds, one per generation
  END_ROUND_MS = 10,
};

// The variables the program may need; everything the web server put into
// the CGI environment (request headers among them) stays behind.
static const char *const passed_variables[] = {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX"};

static const int held_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

static int adopts = 0;

void prepare_runs() {
  adopts = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
  for (int sig : held_signals) signal(sig, SIG_IGN);
}


// The child's side: a process group of its own, output to the pipe, input
// from /dev/null, default signal handling, then exec.
static void start_child(int out, char *const *argv, char *const *envp) {
  setpgid(0, 0);
  for (int sig : held_signals) signal(sig, SIG_DFL);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
  if (null_fd > 2) close(null_fd);
  if (out > 2) close(out);
  execve(TASKTIMER_PATH, argv, envp);
  _exit(127);
}

// Reaps every ended child (adopted orphans among them).
static void reap_ended() {
  for (;;) {
    pid_t done = waitpid(-1, nullptr, WNOHANG);
    if (done > 0 || (done < 0 && errno == EINTR)) continue;
    return;
  }
}

// Kills everything the run started and reaps Tasktimer into *raw. The
// group goes first, while its leader is unreaped (so its id cannot have
// been taken meanwhile); then whatever is found through /proc, round after
// round: a killed process's children become this process's own, or keep
// the mark. A round that finds nothing began after every earlier kill, so
// nothing is left. Bounded: a process stuck in the kernel is not waited
// for longer.
static void end_everything(pid_t leader, const char *mark, int *raw) {
  kill(-leader, SIGKILL);
  kill(leader, SIGKILL);
  while (waitpid(leader, raw, 0) < 0 && errno == EINTR) {
  }
  long long until = monotonic_ms() + END_ALL_MS;
  for (;;) {
    reap_ended();
    int found = signal_run_processes(mark, SIGKILL);
    if (found <= 0 || monotonic_ms() >= until) break;
    usleep(END_ROUND_MS * 1000);
  }
  reap_ended();
}

void keep_output(void *context, const char *data, size_t length) {
  kept_output *kept = (kept_output *)context;
  size_t room = sizeof kept->text - 1 - kept->length;
  if (length > room) length = room;
  memcpy(kept->text + kept->length, data, length);
  kept->length += length;
  kept->text[kept->length] = '\0';
}

// Hands what is in the pipe to the sink; 0 at its end or on an error.
static int read_some(int fd, output_sink sink, void *context) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return 1;
    if (got <= 0) return 0;
    sink(context, buffer, (size_t)got);
  }
}

int run_tasktimer(const char *const *args, output_sink sink, void *context) {
  const char *argv[ARG_LIMIT + 2];
  int argc = 0;
  argv[argc++] = "Tasktimer";
  for (const char *const *a = args; *a; ++a) {
    if (argc > ARG_LIMIT) return TASKTIMER_FAILED;
    argv[argc++] = *a;
  }
  argv[argc] = nullptr;

  // "NAME=value" texts built in one bounded buffer: the search path, the
  // run's mark, and the variables passed on.
  static char env_text[ENV_LIMIT][512];
  const char *envp[ENV_LIMIT + 2];
  int envc = 0;
  envp[envc++] = "PATH=/bin:/usr/bin:/sbin:/usr/sbin";
  snprintf(env_text[envc], sizeof env_text[0], "%s=%d", RUN_MARK_NAME, (int)getpid());
  const char *mark = env_text[envc];
  envp[envc] = mark;
  ++envc;
  for (const char *name : passed_variables) {
    const char *value = getenv(name);
    if (!value || envc >= ENV_LIMIT) continue;
    if (snprintf(env_text[envc], sizeof env_text[0], "%s=%s", name, value) >= (int)sizeof env_text[0]) continue;
    envp[envc] = env_text[envc];
    ++envc;
  }
  envp[envc] = nullptr;

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return TASKTIMER_FAILED;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return TASKTIMER_FAILED;
  }
  if (pid == 0) start_child(pipe_fds[1], (char *const *)argv, (char *const *)envp);
  setpgid(pid, pid);  // whichever of the two runs first
  close(pipe_fds[1]);

  // Until Tasktimer has ended or the bound has passed. Its end is seen
  // without reaping it, so that its group can still be killed safely; a
  // child it left in the background that keeps the pipe open does not
  // hold the answer back.
  long long deadline = monotonic_ms() + TASKTIMER_SECONDS * 1000LL;
  int overran = 0;
  struct pollfd p = {pipe_fds[0], POLLIN, 0};
  for (;;) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      overran = 1;
      break;
    }
    // After the pipe's end Tasktimer is about to end: looked for more often.
    int slice = p.fd >= 0 ? SLICE_MS : END_ROUND_MS;
    int ready = poll(&p, 1, left > slice ? slice : (int)left);
    if (ready > 0 && !read_some(pipe_fds[0], sink, context)) p.fd = -1;  // its end: poll skips it
  }
  if (p.fd >= 0) read_some(pipe_fds[0], sink, context);
  close(pipe_fds[0]);
  int raw = -1;
  end_everything(pid, adopts ? nullptr : mark, &raw);
  if (overran) return TASKTIMER_OVERRAN;
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : TASKTIMER_FAILED;
}
