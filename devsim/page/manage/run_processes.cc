#include "run_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process_tree.h"

namespace {

struct process_row {
  pid_t pid;
  pid_t parent;
  bool ended;  // a zombie: nothing left to end, its parent reaps it
};

// Filled anew by each round; static, as it is too large for the stack of
// a small device.
process_row table[PROCESS_TABLE_LIMIT];
unsigned char in_run[PROCESS_TABLE_LIMIT];

// Reads at most size - 1 bytes of a /proc file, terminated; the count, or
// -1. The file is read once: a process's stat line fits one read.
ssize_t read_proc_file(pid_t pid, const char *what, char *buffer, size_t size) {
  char path[48];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, what);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t got = read(fd, buffer, size - 1);
  close(fd);
  if (got < 0) return -1;
  buffer[got] = '\0';
  return got;
}

// The parent and state from the stat line "pid (name) state ppid ...";
// parent 0 when it cannot be read. The name may hold blanks and
// parentheses: the fields follow the last ')'.
void read_stat(pid_t pid, process_row *row) {
  row->parent = 0;
  row->ended = false;
  char line[512];
  if (read_proc_file(pid, "stat", line, sizeof line) <= 0) return;
  const char *end_of_name = strrchr(line, ')');
  if (!end_of_name || strlen(end_of_name) < 5) return;
  char *end = nullptr;
  long parent = strtol(end_of_name + 4, &end, 10);
  if (end == end_of_name + 4 || parent <= 0 || parent > 0x7fffffff) return;
  row->parent = (pid_t)parent;
  row->ended = end_of_name[2] == 'Z';
}

int by_pid(const void *a, const void *b) {
  pid_t x = ((const process_row *)a)->pid, y = ((const process_row *)b)->pid;
  return x < y ? -1 : x > y;
}

// The row of pid in the sorted table, or -1.
int row_of(pid_t pid, int count) {
  process_row key = {pid, 0, false};
  const void *found = bsearch(&key, table, (size_t)count, sizeof table[0], by_pid);
  return found ? (int)((const process_row *)found - table) : -1;
}

}  // namespace

int signal_run_processes(const char *mark, int sig) {
  DIR *processes = opendir("/proc");
  if (!processes) return -1;
  int count = 0;
  pid_t self = getpid();
  while (struct dirent *entry = readdir(processes)) {
    if (count >= PROCESS_TABLE_LIMIT) break;
    pid_t pid = process_id_of(entry->d_name);
    if (pid <= 1 || pid == self) continue;
    table[count].pid = pid;
    read_stat(pid, &table[count]);
    ++count;
  }
  closedir(processes);
  qsort(table, (size_t)count, sizeof table[0], by_pid);
  // A process belongs to the run when its parent is this process or
  // belongs to it; passes repeat until no row is added.
  memset(in_run, 0, (size_t)count);
  for (bool added = true; added;) {
    added = false;
    for (int i = 0; i < count; ++i) {
      if (in_run[i]) continue;
      pid_t parent = table[i].parent;
      int row = parent == self ? -2 : row_of(parent, count);
      if (row == -2 || (row >= 0 && in_run[row])) {
        in_run[i] = 1;
        added = true;
      }
    }
  }
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (table[i].ended) continue;
    if (!in_run[i] && !(mark && process_environ_holds(table[i].pid, mark, true))) continue;
    kill(table[i].pid, sig);
    ++found;
  }
  return found;
}
