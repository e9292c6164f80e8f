// A caller of the client call for the whole-program tests:
//   exec_client_tool [-i input] [-n] [-b size] [-r count] [-t] path [arg...]
// -i gives the program's standard input, -n asks for no output, -b sets the
// output buffer's size (default 1024), -r repeats the call, -t makes the
// calls from two threads at once. For each call it prints "result N" and,
// when output was wanted and the call gave 0 or more, "output LEN" followed
// by the output and a newline.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ztsystemexec.h"

enum { MAX_ARGS = 31 };

struct call_setup {
  const char *input;
  bool want_output;
  UINT4 buf_size;
  const char *path;
  const char *args[MAX_ARGS + 1];  // null behind the last
};

static call_setup setup;
static pthread_mutex_t print_lock = PTHREAD_MUTEX_INITIALIZER;

static void *one_call(void *) {
  char *buf = setup.want_output ? (char *)calloc(1, setup.buf_size + 1) : nullptr;
  const char *const *a = setup.args;
  // The variable argument list ends at the first null; the rest are extra.
  INT4 r = Zt_System_Client_Exec_Process(
      setup.input, setup.buf_size, buf, setup.path, a[0], a[1], a[2], a[3], a[4],
      a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
      a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25],
      a[26], a[27], a[28], a[29], a[30], (const char *)nullptr);
  pthread_mutex_lock(&print_lock);
  printf("result %d\n", (int)r);
  if (buf && r >= 0) printf("output %zu\n%s\n", strlen(buf), buf);
  fflush(stdout);
  pthread_mutex_unlock(&print_lock);
  free(buf);
  return nullptr;
}

int main(int argc, char **argv) {
  setup.want_output = true;
  setup.buf_size = 1024;
  int repeat = 1;
  bool threads = false;
  int opt;
  while ((opt = getopt(argc, argv, "+i:nb:r:t")) != -1) {
    switch (opt) {
      case 'i': setup.input = optarg; break;
      case 'n': setup.want_output = false; break;
      case 'b': setup.buf_size = (UINT4)strtoul(optarg, nullptr, 10); break;
      case 'r': repeat = atoi(optarg); break;
      case 't': threads = true; break;
      default: return 2;
    }
  }
  if (optind >= argc || argc - optind - 1 > MAX_ARGS) return 2;
  setup.path = argv[optind];
  for (int i = optind + 1; i < argc; i++) setup.args[i - optind - 1] = argv[i];

  for (int i = 0; i < repeat; i++) {
    if (!threads) {
      one_call(nullptr);
      continue;
    }
    pthread_t t1, t2;
    if (pthread_create(&t1, nullptr, one_call, nullptr) != 0) return 2;
    if (pthread_create(&t2, nullptr, one_call, nullptr) != 0) return 2;
    pthread_join(t1, nullptr);
    pthread_join(t2, nullptr);
  }
  return 0;
}
