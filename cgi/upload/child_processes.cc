#include "upload/child_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/device_paths.h"
#include "process_tree.h"

namespace {

// A process that cleared its environment (env -i) keeps the output pipe
// unless it closed it: either one makes it the command's.
bool belongs_to_command(pid_t pid, const void *data) {
  const command_trace *trace = (const command_trace *)data;
  if (trace->mark && process_environ_holds(pid, trace->mark, false)) return true;
  return trace->pipe_known && pid != trace->caller &&
         process_holds_file(pid, trace->pipe_device, trace->pipe_inode);
}

}  // namespace

int signal_command_processes(const command_trace *trace, int sig) {
  return signal_process_tree(getpid(), trace ? belongs_to_command : nullptr, trace, sig);
}
