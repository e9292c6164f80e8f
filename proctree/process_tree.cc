#include "process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

struct process_link {
  pid_t pid;
  pid_t parent;
  bool taken;  // already among the processes found
};

// Every process's parent, as /proc shows them now (at most
// PROCESS_TREE_MAX); -1 without /proc.
int read_links(process_link *links) {
  DIR *proc = opendir("/proc");
  if (!proc) return -1;
  int count = 0;
  while (struct dirent *entry = readdir(proc)) {
    if (count == PROCESS_TREE_MAX) break;
    pid_t pid = process_id_of(entry->d_name);
    if (pid <= 0) continue;
    pid_t parent = process_parent(pid);
    if (parent < 0) continue;
    links[count].pid = pid;
    links[count].parent = parent;
    links[count].taken = false;
    ++count;
  }
  closedir(proc);
  return count;
}

}  // namespace

pid_t process_id_of(const char *name) {
  if (!name[0]) return 0;
  long value = 0;
  for (const char *p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return 0;
  }
  return (pid_t)value;
}

// Read by hand: the C library's scanner would double Blobsmith's size on
// the device.
pid_t process_parent(pid_t pid) {
  char path[48];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char *p = strrchr(text, ')');
  if (!p) return -1;
  // The state (one character), then the parent's pid.
  ++p;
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

bool process_holds_file(pid_t pid, dev_t device, ino_t inode) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/fd", (int)pid);
  DIR *descriptors = opendir(path);
  if (!descriptors) return false;
  bool holds = false;
  while (!holds) {
    struct dirent *entry = readdir(descriptors);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    // stat follows the descriptor's link to the open file itself.
    struct stat open_file;
    holds = fstatat(dirfd(descriptors), entry->d_name, &open_file, 0) == 0 &&
            open_file.st_ino == inode && open_file.st_dev == device;
  }
  closedir(descriptors);
  return holds;
}

int signal_process_tree(pid_t root, process_test member, const void *data, int sig) {
  static process_link links[PROCESS_TREE_MAX];
  static pid_t found[PROCESS_TREE_MAX + 1];
  int count = read_links(links);
  if (count < 0) return -1;
  pid_t self = getpid();
  int n = 0;
  found[n++] = root;
  for (int j = 0; j < count; ++j) {
    pid_t pid = links[j].pid;
    links[j].taken = pid == root;
    if (member && !links[j].taken && pid != self && pid > 1 && member(pid, data)) {
      links[j].taken = true;
      found[n++] = pid;
    }
  }
  // Breadth first: found grows behind i.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < count; ++j) {
      if (links[j].taken || links[j].parent != found[i]) continue;
      links[j].taken = true;
      found[n++] = links[j].pid;
    }
  }
  int signalled = 0;
  for (int i = 1; i < n; ++i) {
    if (found[i] == self || found[i] <= 1) continue;
    kill(found[i], sig);
    ++signalled;
  }
  return signalled;
}

// The environment is read in blocks; an entry may span two of them.
bool process_environ_holds(pid_t pid, const char *mark, bool own_user_only) {
  char path[48];
  snprintf(path, sizeof path, "/proc/%d/environ", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (own_user_only && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    return false;
  }
  const long mark_length = (long)strlen(mark);
  long matched = 0;  // bytes of the current entry that match mark; -1: it does not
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
