#include "started_processes.h"

#include <cerrno>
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
  char state;
  int parent;
  if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return (pid_t)parent;
}

bool all_digits(const char *text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// Kills every child of this process that /proc shows. Without /proc only
// the group could be reached.
void kill_children() {
  DIR *proc = opendir("/proc");
  if (!proc) return;
  pid_t self = getpid();
  while (struct dirent *e = readdir(proc)) {
    if (!all_digits(e->d_name)) continue;
    if (parent_in_stat(e->d_name) == self) kill((pid_t)std::atol(e->d_name), SIGKILL);
  }
  closedir(proc);
}

}  // namespace

bool end_started_processes(pid_t group, int *status) {
  kill(-group, SIGKILL);
  bool leader_reaped = false;
  long long give_up = monotonic_ms() + END_WAIT_MS;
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
    kill_children();
    struct timespec pause = {0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}
