// Runs /bin/Tasktimer with an argument vector (never through a shell) and
// hands what it prints to a sink, within a time bound. When Tasktimer has
// ended, or the bound has passed, nothing it started is left running: its
// process group, its descendants and the processes that carry the run's
// mark are killed, round after round, until none is found.
#pragma once
#include <cstddef>

// Called with each piece of the program's standard output and error as it
// arrives.
typedef void (*output_sink)(void *context, const char *data, size_t length);

enum { TASKTIMER_SECONDS = 30 };  // the bound of one run, qemu included

enum { TASKTIMER_FAILED = -1, TASKTIMER_OVERRAN = -2 };

// Called once, before any run. This process becomes the reaper of the
// orphans of what it starts where the kernel allows it, so that a process
// that left its group or session and cleared its environment is still
// found. And it no longer ends on SIGTERM, SIGHUP, SIGINT or SIGPIPE: a
// request that has begun a change finishes it (each step is bounded), when
// the web server gives the request up (a closed browser tab) as well;
// what it starts gets the default handling back.
void prepare_runs();

// args: the words after the program's name, ended by a null pointer.
// Gives the exit status (0 to 255), TASKTIMER_OVERRAN when the bound
// passed first, or TASKTIMER_FAILED when the program could not be started
// or was ended by a signal.
int run_tasktimer(const char *const *args, output_sink sink, void *context);

// A sink that keeps the first bytes of the output, terminated.
struct kept_output {
  char text[512];
  size_t length;
};
void keep_output(void *context, const char *data, size_t length);
