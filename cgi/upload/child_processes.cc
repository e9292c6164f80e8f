#include "upload/child_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/device_paths.h"
#include "process_tree.h"

namespace {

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

// A process that cleared its environment (env -i) keeps the output pipe
// unless it closed it: either one makes it the command's.
bool belongs_to_command(pid_t pid, const void *data) {
  const command_trace *trace = (const command_trace *)data;
  if (trace->mark && environment_holds(pid, trace->mark)) return true;
  return trace->pipe_known && pid != trace->caller &&
         process_holds_file(pid, trace->pipe_device, trace->pipe_inode);
}

}  // namespace

int signal_command_processes(const command_trace *trace, int sig) {
  return signal_process_tree(getpid(), trace ? belongs_to_command : nullptr, trace, sig);
}
