#include "upload/child_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/device_paths.h"

namespace {

// The decimal process id that a /proc entry is named after, or 0 for any
// other entry.
pid_t process_id_of(const char *name) {
  long long value = 0;
  if (!name[0]) return 0;
  for (const char *p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 0x7fffffff) return 0;
  }
  return (pid_t)value;
}

// The parent of process pid from its stat line ("pid (name) state ppid
// ..."), or 0 when it cannot be read. The name may hold blanks and
// parentheses: the fields follow the last ')'.
pid_t parent_of(pid_t pid) {
  char path[48];
  snprintf(path, sizeof path, PROCESS_STAT_FORMAT, (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char line[512];
  ssize_t got = read(fd, line, sizeof line - 1);
  close(fd);
  if (got <= 0) return 0;
  line[got] = '\0';
  const char *end_of_name = strrchr(line, ')');
  if (!end_of_name || end_of_name[1] != ' ' || !end_of_name[2] || end_of_name[3] != ' ') return 0;
  char digits[16];
  int length = 0;
  for (const char *p = end_of_name + 4; *p >= '0' && *p <= '9' && length < 15; ++p)
    digits[length++] = *p;
  digits[length] = '\0';
  return process_id_of(digits);
}

// Whether the environment of process pid holds the entry mark, exactly.
// The environment is read in blocks; an entry may span two of them.
bool environment_holds(pid_t pid, const char *mark) {
  char path[48];
  snprintf(path, sizeof path, PROCESS_ENVIRON_FORMAT, (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const long mark_length = (long)strlen(mark);
  long matched = 0;  // characters of the current entry that match mark; -1: it does not
  bool found = false;
  char block[1024];
  ssize_t got;
  while (!found && (got = read(fd, block, sizeof block)) > 0) {
    for (ssize_t i = 0; i < got && !found; ++i) {
      if (block[i] == '\0') {
        found = matched == mark_length;
        matched = 0;
      } else if (matched >= 0) {
        matched = matched < mark_length && mark[matched] == block[i] ? matched + 1 : -1;
      }
    }
  }
  close(fd);
  return found;
}

}  // namespace

int signal_command_processes(pid_t parent, const char *mark, int sig) {
  DIR *processes = opendir(PROCESS_DIR_PREFIX);
  if (!processes) return -1;
  int marked = 0;
  pid_t self = getpid();
  while (struct dirent *entry = readdir(processes)) {
    pid_t pid = process_id_of(entry->d_name);
    if (pid <= 1 || pid == parent || pid == self) continue;
    if (parent_of(pid) == parent) {
      kill(pid, sig);
    } else if (mark && environment_holds(pid, mark)) {
      kill(pid, sig);
      ++marked;
    }
  }
  closedir(processes);
  return marked;
}
