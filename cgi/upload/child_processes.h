// The processes that a command started, as /proc shows them: the
// descendants of the process that ran it, and where the kernel does not
// hand it the command's orphans, also the processes that carry the
// command's mark in their environment or hold its output pipe, with their
// descendants.
#pragma once
#include <sys/types.h>

struct command_trace {
  const char *mark;   // "NAME=value" in the environment, or null
  int pipe_known;     // the pipe below is the command's output
  dev_t pipe_device;  // as fstat gives them for an end of the pipe
  ino_t pipe_inode;
  pid_t caller;       // holds the pipe's other end: not the command's
};

// Sends sig (0: only looks) to every descendant of this process and, with
// a trace, to every process that trace finds, with its descendants. Gives
// how many processes were signalled, or -1 when /proc cannot be read.
int signal_command_processes(const command_trace *trace, int sig);
