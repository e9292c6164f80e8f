#include "started_processes.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monotonic_clock.h"

namespace {

// Processes looked at in one walk of /proc, and rounds of stopping.
enum { MAX_PROCESSES = 4096, STOP_ROUNDS = 16 };

struct process_link {
  pid_t pid;
  pid_t parent;
};

// The parent's pid from the text of /proc/PID/stat, or -1. The name in
// parentheses may hold any character, so the fields are counted from the
// last ")".
pid_t parent_in_stat(const char *pid_text) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char *end = std::strrchr(text, ')');
  if (!end) return -1;
  // The state (one character), then the parent's pid; read by hand, since
  // the scanner of the C library would double the tool's size on the device.
  const char *p = end + 1;
  while (*p == ' ') ++p;
  if (!*p) return -1;
  ++p;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return -1;
  long parent = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    parent = parent * 10 + (*p - '0');
    if (parent > INT_MAX) return -1;
  }
  return (pid_t)parent;
}

bool all_digits(const char *text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// Every process's parent, as /proc shows them now (at most MAX_PROCESSES).
// Without /proc there are none, and only the group can be reached.
int read_links(process_link *links) {
  DIR *proc = opendir("/proc");
  if (!proc) return 0;
  int count = 0;
  while (struct dirent *e = readdir(proc)) {
    if (count == MAX_PROCESSES) break;
    if (!all_digits(e->d_name)) continue;
    pid_t parent = parent_in_stat(e->d_name);
    if (parent < 0) continue;
    links[count].pid = (pid_t)std::atol(e->d_name);
    links[count].parent = parent;
    ++count;
  }
  closedir(proc);
  return count;
}

// Sends `sig` to every descendant of `root`; returns how many there are.
int signal_descendants(pid_t root, int sig) {
  static process_link links[MAX_PROCESSES];
  static pid_t found[MAX_PROCESSES];
  int count = read_links(links);
  int n = 0;
  found[n++] = root;
  for (int i = 0; i < n; ++i) {  // breadth first: found grows behind i
    for (int j = 0; j < count && n < MAX_PROCESSES; ++j)
      if (links[j].parent == found[i]) found[n++] = links[j].pid;
  }
  for (int i = 1; i < n; ++i) kill(found[i], sig);
  return n - 1;
}

void pause_ms(long ms) {
  struct timespec pause = {0, ms * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

bool end_started_processes(pid_t group, int *status) {
  long long give_up = monotonic_ms() + END_WAIT_MS;
  // Stopped, the tree holds still: no process forks, none is reparented.
  kill(group, SIGSTOP);
  kill(-group, SIGSTOP);
  int known = -1;
  for (int round = 0; round < STOP_ROUNDS && monotonic_ms() < give_up; ++round) {
    int now = signal_descendants(group, SIGSTOP);
    if (now == known) break;
    known = now;
  }
  signal_descendants(group, SIGKILL);
  kill(-group, SIGKILL);
  kill(group, SIGKILL);
  // The orphans of descendants that ended before the group did came to this
  // process, its reaper: every child left is one of them.
  signal_descendants(getpid(), SIGKILL);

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
    signal_descendants(getpid(), SIGKILL);
    pause_ms(1);
  }
}
