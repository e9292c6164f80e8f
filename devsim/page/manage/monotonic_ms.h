// Milliseconds of CLOCK_MONOTONIC, for the bounds of waits.
#pragma once
#include <ctime>

inline long long monotonic_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}
