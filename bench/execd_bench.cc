// Latency of running /bin/true three ways, in the device sandbox:
//   floor   Zt_System_Exec_Process: fork and execv in the calling process
//   system  system("/bin/true"): through the shell
//   client  Zt_System_Client_Exec_Process: a fresh server per call
// Prints the mean time per call and each one's ratio to the floor.
//   execd_bench [calls]   (default 200)
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "ztsystemexec.h"

static CHR1 true_path[] = "/bin/true";
static CHR1 true_name[] = "true";
static CHR1 *true_argv[] = {true_name, nullptr};

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int run_floor(void) { return Zt_System_Exec_Process(true_path, true_argv); }
static int run_system(void) { return system("/bin/true"); }
static int run_client(void) {
  return Zt_System_Client_Exec_Process(nullptr, 0, nullptr, true_path, true_name,
                                       (const CHR1 *)nullptr);
}

// Mean microseconds per call; -1 when a call did not give 0.
static double mean_us(int (*run)(void), int calls) {
  for (int i = 0; i < 3; i++)  // warm the caches and the page cache
    if (run() != 0) return -1;
  double start = now_us();
  for (int i = 0; i < calls; i++)
    if (run() != 0) return -1;
  return (now_us() - start) / calls;
}

int main(int argc, char **argv) {
  int calls = argc > 1 ? atoi(argv[1]) : 200;
  if (calls <= 0) return 2;
  struct { const char *name; int (*run)(void); double us; } ways[] = {
      {"floor (Zt_System_Exec_Process)", run_floor, 0},
      {"system(\"/bin/true\")", run_system, 0},
      {"client call (Zt_System_Client_Exec_Process)", run_client, 0},
  };
  for (auto &w : ways) {
    w.us = mean_us(w.run, calls);
    if (w.us < 0) {
      printf("%s: a call failed\n", w.name);
      return 1;
    }
  }
  printf("== exec latency of /bin/true, %d calls each\n", calls);
  for (const auto &w : ways)
    printf("%-46s %9.0f us  %6.1fx floor\n", w.name, w.us, w.us / ways[0].us);
  double ratio = ways[2].us / ways[0].us;
  printf("client call vs floor: %.1fx (goal: within 10x) %s\n", ratio,
         ratio <= 10 ? "met" : "NOT met");
  return 0;
}
