// Takes the turn of the client calls for the whole-program tests:
//   exec_turn_tool WAIT_MS
// waits up to WAIT_MS milliseconds for the turn and prints "taken" or
// "not taken" and the milliseconds it waited; a taken turn is held until
// standard input ends.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "exec_call_lock.h"
#include "exec_socket.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  long long start = exec_monotonic_ms();
  int turn = exec_call_lock_take(ZT_SYSTEM_EXEC_TURN_NAME, atoi(argv[1]));
  printf("%s %lld\n", turn >= 0 ? "taken" : "not taken", exec_monotonic_ms() - start);
  fflush(stdout);
  char byte;
  while (turn >= 0 && read(0, &byte, 1) > 0) {
  }
  exec_call_lock_release(turn);
  return 0;
}
