// Latency of running /bin/true three ways, in the device sandbox:
//   floor   Zt_System_Exec_Process: fork and execv in the calling process
//   system  system("/bin/true"): through the shell
//   client  Zt_System_Client_Exec_Process: a fresh server per call
// Prints the mean time per call and each one's ratio to the floor; then
// starts one client call in each of several processes at once and prints
// how many succeeded and the mean time per call of the batch.
//   execd_bench [calls] [processes]   (defaults 200 and 30)
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// One client call in each of `processes` processes, all let go at once by
// closing a pipe they wait on. Gives the number of calls that gave 0 and
// the wall time of the whole batch in *batch_us.
static int concurrent_calls(int processes, double *batch_us) {
  int gate[2];
  if (pipe(gate) != 0) return -1;
  int started = 0;
  for (; started < processes; started++) {
    pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0) {
      }
      _exit(run_client() == 0 ? 0 : 1);
    }
  }
  close(gate[0]);
  double start = now_us();
  close(gate[1]);
  int succeeded = 0;
  for (int i = 0; i < started; i++) {
    int status;
    if (wait(&status) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) succeeded++;
  }
  *batch_us = now_us() - start;
  return succeeded;
}

int main(int argc, char **argv) {
  int calls = argc > 1 ? atoi(argv[1]) : 200;
  int processes = argc > 2 ? atoi(argv[2]) : 30;
  if (calls <= 0 || processes <= 0) return 2;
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

  double batch_us = 0;
  int ok = concurrent_calls(processes, &batch_us);
  printf("== %d client calls from %d processes at once\n", processes, processes);
  printf("%d of %d succeeded; %.0f us per call (%.1fx one uncontended call)\n", ok,
         processes, batch_us / processes, batch_us / processes / ways[2].us);
  return 0;
}
