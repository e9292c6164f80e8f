#include "started_processes.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include "monotonic_clock.h"
#include "process_tree.h"

namespace {

// Rounds of stopping.
enum { STOP_ROUNDS = 16 };

bool holds_output(pid_t pid, const void *output) {
  const struct stat *pipe_end = (const struct stat *)output;
  return process_holds_file(pid, pipe_end->st_dev, pipe_end->st_ino);
}

// Sends `sig` to every descendant of `root` and, with `output`, to every
// process that holds it and its descendants; returns how many there are.
int signal_descendants(pid_t root, const struct stat *output, int sig) {
  return signal_process_tree(root, output ? holds_output : nullptr, output, sig);
}

void pause_ms(long ms) {
  struct timespec pause = {0, ms * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

bool end_started_processes(pid_t group, const struct stat *output, int *status) {
  long long give_up = monotonic_ms() + END_WAIT_MS;
  // Stopped, the tree holds still: no process forks, none is reparented.
  kill(group, SIGSTOP);
  kill(-group, SIGSTOP);
  int known = -1;
  for (int round = 0; round < STOP_ROUNDS && monotonic_ms() < give_up; ++round) {
    int now = signal_descendants(group, output, SIGSTOP);
    if (now == known) break;
    known = now;
  }
  signal_descendants(group, output, SIGKILL);
  kill(-group, SIGKILL);
  kill(group, SIGKILL);
  // The orphans of descendants that ended before the group did came to this
  // process, its reaper: every child left is one of them.
  signal_descendants(getpid(), output, SIGKILL);

  bool leader_reaped = false;
  for (;;) {
    pid_t r;
    do {
      int one;
      r = waitpid(-1, &one, WNOHANG);
      if (r == group) {
        *status = one;
        leader_reaped = true;
      }
    } while (r > 0 || (r < 0 && errno == EINTR));
    if (r < 0 || monotonic_ms() >= give_up) return leader_reaped;  // ECHILD: nothing is left
    signal_descendants(getpid(), output, SIGKILL);
    pause_ms(1);
  }
}
