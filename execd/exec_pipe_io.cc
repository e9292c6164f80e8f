#include "exec_pipe_io.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// SIGPIPE is held back in this thread while the input goes out, and one that
// the write raised is taken off again, so neither the server nor a program
// that links this unit is ended by a program that does not read its input.
void exec_deliver_input(int fd, const CHR1 *text, size_t len) {
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigemptyset(&pending);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  bool broken = false;
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken = errno == EPIPE;
      break;
    }
    text += n;
    len -= (size_t)n;
  }

  if (broken && !was_pending) {
    const struct timespec no_wait = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

// Fills piece with up to size bytes; fewer only at the end of the stream or
// on a read error.
static size_t read_piece(int fd, CHR1 *piece, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, piece + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  return got;
}

void exec_collect_output(int fd, CHR1 *kept, UINT4 kept_size) {
  CHR1 piece[EXEC_OUTPUT_PIECE];
  UINT4 total = 0;
  bool keeping = kept && kept_size > 0;
  if (keeping) kept[0] = '\0';
  for (;;) {
    size_t n = read_piece(fd, piece, sizeof piece);
    if (keeping) {
      if (total + n < kept_size) {
        memcpy(kept + total, piece, n);
        total += (UINT4)n;
        kept[total] = '\0';
      } else {
        keeping = false;  // this piece and all later ones are dropped
      }
    }
    if (n < sizeof piece) break;  // end of the output
  }
}
