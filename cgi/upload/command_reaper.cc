#include "upload/command_reaper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "device/device_paths.h"
#include "upload/child_processes.h"
#include "upload/orphan_adoption.h"
#include "upload/quiet_command.h"

long long monotonic_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

namespace {

// The environment entry that marks the processes of a command where the
// reaper cannot adopt them; its value is the reaper's process id.
#define COMMAND_MARK_NAME "DATA_CGI_COMMAND"

enum {
  VERDICT_FD = 3,      // the reaper's descriptor of the verdict pipe
  WAIT_SLICE_MS = 100,  // a wait for a signal is renewed at least this often
  // Killing everything left takes a few rounds, one per generation of
  // processes; a process stuck in the kernel is not waited for longer.
  END_ALL_MS = 2000,
  END_ROUND_MS = 10,
  STOP_ROUNDS = 16,
};

void write_verdict(char verdict) {
  while (write(VERDICT_FD, &verdict, 1) < 0 && errno == EINTR) {
  }
}

// Waits up to wait_ms for one of the blocked signals of set; the signal, or
// 0 when none came.
int wait_for_signal(const sigset_t *set, int wait_ms) {
  struct timespec wait = {wait_ms / 1000, (long)(wait_ms % 1000) * 1000000L};
  int sig = sigtimedwait(set, nullptr, &wait);
  return sig > 0 ? sig : 0;
}

// Reaps every ended child; the shell's end gives its verdict. 1 once no
// child is left.
int reap_ended(pid_t shell, int *shell_running) {
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      if (pid == shell && *shell_running) {
        *shell_running = 0;
        char verdict = VERDICT_SHELL_KILLED;
        if (WIFEXITED(status))
          verdict = WEXITSTATUS(status) == 0 ? VERDICT_SHELL_OK : VERDICT_SHELL_FAILED;
        write_verdict(verdict);
      }
      continue;
    }
    if (pid < 0 && errno == EINTR) continue;
    return pid < 0 && errno == ECHILD;
  }
}

// How the reaper finds what the command started: as its own descendants
// where the kernel hands it the command's orphans; where it does not, also
// by a mark in the environment that the command's processes inherit and by
// the output pipe they hold (a process that cleared its environment and
// whose parent ended is still found by the pipe).
struct reach {
  int adopts;
  char mark[48];  // "NAME=value", or empty
  command_trace trace;
  pid_t caller;  // the process that started the reaper; it may die first
};

// Signals what the command started, the processes it can find; gives how
// many it found. One look through /proc lists the processes that existed
// when it began: a child forked meanwhile by a process that then ended is
// missed. So none found counts only when a second look, begun after the
// first, finds none either.
int signal_command(const reach *how, int sig) {
  const command_trace *trace = how->adopts ? nullptr : &how->trace;
  int found = signal_command_processes(trace, sig);
  if (found == 0 && trace) found = signal_command_processes(trace, sig);
  return found > 0 ? found : 0;
}

// 1 once nothing the command started runs: no child left and, without
// adoption, nothing found otherwise either.
int all_ended(pid_t shell, int *shell_running, const reach *how) {
  if (!reap_ended(shell, shell_running)) return 0;
  return how->adopts || signal_command(how, 0) == 0;
}

// Kills everything the command started that still runs. First it is
// stopped, round by round until no new process shows: stopped, the tree
// holds still (no process forks or ends, none becomes an orphan that only
// the kernel's adoption would find). Then every process found is killed,
// and the shell's group while the shell is unreaped (its id cannot have
// been taken by another group then), round after round: the children of a
// killed process become the reaper's own where it adopts. Each round looks
// at every process once, and at least one round is made, however long
// looking takes.
void end_everything(pid_t shell, int shell_running, const reach *how) {
  long long until = monotonic_ms() + END_ALL_MS;
  if (shell_running) kill(-shell, SIGSTOP);
  int known = -1;
  for (int round = 0; round < STOP_ROUNDS && monotonic_ms() < until; ++round) {
    int now = signal_command(how, SIGSTOP);
    if (now == known) break;
    known = now;
  }
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  for (;;) {
    // Found before anything of the tree dies: the child of a killed
    // process is an orphan at once.
    int found = signal_command(how, SIGKILL);
    if (shell_running) kill(-shell, SIGKILL);
    if (reap_ended(shell, &shell_running) && found == 0) return;
    if (monotonic_ms() >= until) return;
    wait_for_signal(&child_ended, END_ROUND_MS);
  }
}

// Whether the process that started the reaper has died: what the command
// started must not outlive the check that wanted its answer.
int caller_gone(const reach *how) { return getppid() != how->caller; }

[[noreturn]] void run_reaper(const char *command, long long deadline_ms, pid_t caller,
                             const sigset_t *caller_mask) {
  // Orphans of the command become this process's children instead of
  // init's. Where the kernel refuses (before 3.4, or under an emulator that
  // does not pass the request on), the command's processes carry a mark in
  // their environment instead, which a process that left the group or the
  // session keeps, and are known by the output pipe they hold.
  reach how = {};
  how.caller = caller;
  how.adopts = adopt_orphans() == 0;
  if (!how.adopts) {
    snprintf(how.mark, sizeof how.mark, "%s=%d", COMMAND_MARK_NAME, (int)getpid());
    how.trace.mark = how.mark;
    how.trace.caller = caller;
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) == 0) {
      how.trace.pipe_known = 1;
      how.trace.pipe_device = output.st_dev;
      how.trace.pipe_inode = output.st_ino;
    }
  }
  // The caller's death asks for the end of everything, as its SIGTERM
  // does; where the request is refused, the wait below looks at the parent.
  prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  signal(SIGCHLD, SIG_DFL);
  // A verdict for a caller that is gone must not end the reaper before the
  // command: the shell gets the caller's own handling of SIGPIPE back.
  struct sigaction ignore = {}, caller_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &caller_pipe);
  pid_t shell = fork();
  if (shell < 0) {
    write_verdict(VERDICT_SHELL_KILLED);
    _exit(1);
  }
  if (shell == 0) {
    setpgid(0, 0);
    close(VERDICT_FD);
    if (how.mark[0]) putenv(how.mark);
    sigaction(SIGPIPE, &caller_pipe, nullptr);
    sigprocmask(SIG_SETMASK, caller_mask, nullptr);
    execl(SHELL_PATH, "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
  setpgid(shell, shell);  // whichever of the two runs first
  // The output pipe is the command's alone: its end shows when every
  // holder has closed it.
  close(STDOUT_FILENO);

  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGCHLD);
  sigaddset(&wanted, SIGTERM);
  int shell_running = 1;
  for (;;) {
    if (caller_gone(&how)) break;
    if (all_ended(shell, &shell_running, &how)) _exit(0);
    long long left = deadline_ms - monotonic_ms();
    if (left <= 0) {
      write_verdict(VERDICT_TIME_UP);
      break;
    }
    if (wait_for_signal(&wanted, left < WAIT_SLICE_MS ? (int)left : WAIT_SLICE_MS) == SIGTERM)
      break;
  }
  end_everything(shell, shell_running, &how);
  _exit(0);
}

}  // namespace

int start_reaped_command(const char *command, long long deadline_ms, reaped_command *out) {
  int output[2], verdict[2];
  if (pipe(output) != 0) return -1;
  if (pipe(verdict) != 0) {
    close(output[0]);
    close(output[1]);
    return -1;
  }
  // The reaper starts with the two signals it waits for blocked, so that
  // none is lost before it waits.
  sigset_t blocked, caller_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &caller_mask);
  pid_t caller = getpid();
  pid_t reaper = fork();
  if (reaper == 0) {
    // Standard output is the command's pipe, the verdict pipe goes to
    // VERDICT_FD, and nothing else is kept: no request stream, no
    // temporary file.
    dup2(output[1], STDOUT_FILENO);
    if (verdict[1] != VERDICT_FD) dup2(verdict[1], VERDICT_FD);
    close_descriptors_from(VERDICT_FD + 1);
    run_reaper(command, deadline_ms, caller, &caller_mask);
  }
  sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
  close(output[1]);
  close(verdict[1]);
  if (reaper < 0) {
    close(output[0]);
    close(verdict[0]);
    return -1;
  }
  fcntl(output[0], F_SETFD, FD_CLOEXEC);
  fcntl(verdict[0], F_SETFD, FD_CLOEXEC);
  out->reaper = reaper;
  out->output = output[0];
  out->verdict = verdict[0];
  return 0;
}
