/*
 * Adds whole seconds and nanoseconds cut to milliseconds: 1.9999 s gives 1999.
 */
#include "monotonic_clock.h"

#include <ctime>

long long monotonic_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
