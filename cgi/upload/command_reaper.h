// A shell command under a process of its own that adopts and ends whatever
// the command leaves behind: work put in the background, and processes that
// left its process group or session (setsid), which a kill of the group
// does not reach.
#pragma once
#include <sys/types.h>

// What the reaper writes on its verdict pipe, one byte each.
enum {
  VERDICT_SHELL_OK = '0',      // the shell ended with exit status 0
  VERDICT_SHELL_FAILED = '1',  // the shell ended with another exit status
  VERDICT_SHELL_KILLED = 'K',  // the shell was ended by a signal, or could not start
  VERDICT_TIME_UP = 'T',       // the bound passed with the command still running
};

struct reaped_command {
  pid_t reaper;  // the caller's child; SIGTERM asks it to end everything now
  int output;    // read end of the command's standard output
  int verdict;   // read end of the verdict pipe; its end means the reaper ended
};

// Starts "/bin/sh -c command" (standard input and error the caller's, no
// other descriptor passed on) under a reaper. The reaper writes
// the shell's verdict when it ends, and ends
// when everything the command started has ended, when the caller sends it
// SIGTERM, or at deadline_ms (CLOCK_MONOTONIC, in ms) after writing
// VERDICT_TIME_UP; in the last two cases it first kills every process the
// command started that still runs. 0 with *out set, or -1 (nothing started).
int start_reaped_command(const char *command, long long deadline_ms, reaped_command *out);

// Milliseconds of CLOCK_MONOTONIC.
long long monotonic_ms();
