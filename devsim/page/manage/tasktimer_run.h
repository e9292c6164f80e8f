// Runs /bin/Tasktimer with an argument vector (never through a shell) and
// hands what it prints to a sink, within a time bound.
#pragma once
#include <cstddef>

// Called with each piece of the program's standard output and error as it
// arrives.
typedef void (*output_sink)(void *context, const char *data, size_t length);

enum { TASKTIMER_SECONDS = 30 };  // the bound of one run, qemu included

// args: the words after the program's name, ended by a null pointer.
// Gives the exit status (0 to 255), or -1 when the program could not be
// started, was ended by a signal or overran the bound (it is then killed).
int run_tasktimer(const char *const *args, output_sink sink, void *context);

// A sink that keeps the first bytes of the output, terminated.
struct kept_output {
  char text[512];
  size_t length;
};
void keep_output(void *context, const char *data, size_t length);
