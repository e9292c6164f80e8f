// Running a shell command and keeping the first line of its output, with a
// bound on the wait.
#pragma once
#include <cstddef>

// What a capture learnt. A command that ran and said no (an exit code of 1
// to 125) is an answer; a command that gave none is a failed read, which the
// caller must not take for a "no".
enum capture_result {
  CAPTURE_FAILED = -1,   // not started, not found or not runnable (126, 127),
                         // ended by a signal (or a shell's 128 + signal), or
                         // still running at the bound
  CAPTURE_DONE = 0,      // exit code 0
  CAPTURE_REFUSED = 1,   // exit code 1 to 125
};

// Runs `command` through "/bin/sh -c" with its standard output on a pipe,
// as popen does, and reads the output to its end, so that no command of a
// pipeline dies of a closed pipe. The first line (without its line end, at
// most `cap` - 1 characters, always terminated) goes into `line`; the rest
// is read and dropped. Reading ends at the end of the output, or once the
// shell has ended and what it left in the pipe is read: a background
// command holding the pipe is not waited for. "popen" is printed as perror
// does when the shell cannot be started.
//
// Whatever the command started ends with the capture (at the bound, or
// once the shell has exited): the shell runs in a process group of its own,
// which is killed, and so are its descendants that left the group, found
// through /proc while the shell lives and, once they are orphans, as
// children of this process, which makes itself their reaper (see
// started_processes.h).
capture_result run_capture(const char *command, char *line, size_t cap, int wait_ms);
