// Running a shell command and keeping the first line of its output, with a
// bound on the wait.
#pragma once
#include <cstddef>

// Runs `command` through "/bin/sh -c" with its standard output on a pipe,
// as popen does, and reads the output to its end, so that no command of a
// pipeline dies of a closed pipe. The first line (without its line end, at
// most `cap` - 1 characters, always terminated) goes into `line`; the rest
// is read and dropped. Reading ends at the end of the output, or once the
// shell has ended and what it left in the pipe is read: a background
// command holding the pipe is not waited for. Returns 0 when the shell
// exited with 0 within `wait_ms`; -1 when it could not be started ("popen"
// is printed as perror does), failed, was ended by a signal, or is still
// running at the bound (it is then left to run: ending a boot-environment
// tool half-way through its write would be worse).
int run_capture(const char *command, char *line, size_t cap, int wait_ms);
