// The server's side of one request short of running its program: the
// message received from the socket in pieces, then checked and parsed as
// the server's handler does it; and the output of a program read back from
// its pipe. The first byte sets the size of the pieces the client sends,
// the second how many output bytes are kept; the rest is both the message
// and the program's output.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "exec_message_chars.h"
#include "exec_pipe_io.h"
#include "exec_socket.h"
#include "ztsystemexec.h"

enum { MAX_WRITES = 64 };

static void receive_and_parse(const uint8_t *data, size_t size, size_t piece) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  for (size_t sent = 0; sent < size; sent += piece) {
    size_t count = size - sent < piece ? size - sent : piece;
    if (write(ends[1], data + sent, count) != (ssize_t)count) abort();
  }
  close(ends[1]);
  static CHR1 msg[ZT_SYSTEM_EXEC_MSG_LEN];
  // Everything is written before the read, so the bounded wait the server
  // uses never runs out here.
  int received = exec_receive_message(ends[0], msg, sizeof msg, 1000);
  close(ends[0]);
  if (received != 0) abort();
  // The text sent, up to its NUL, cut to what the buffer holds.
  size_t expected = strnlen((const char *)data, size);
  if (expected > sizeof msg - 1) expected = sizeof msg - 1;
  if (strnlen(msg, sizeof msg) != expected || memcmp(msg, data, expected) != 0) abort();

  if (msg[0] != EXEC_MSG_START) return;  // the handler refuses it unparsed
  CHR1 *input = nullptr, *path = nullptr;
  BOOL1 output = 0;
  CHR1 *argv[ZT_SYSTEM_EXEC_ARGV_LEN] = {};
  if (Zt_System_Parse_Client_Exec_Message(msg, &input, &output, &path, ZT_SYSTEM_EXEC_ARGV_LEN,
                                          argv) != 0)
    return;
  // What would go to execv: a path and at least one argument, texts inside
  // the message, the list null-ended within its array.
  if (!path || !argv[0] || path < msg || path >= msg + sizeof msg) abort();
  UINT4 n = 0;
  while (argv[n]) {
    if (argv[n] < msg || argv[n] >= msg + sizeof msg) abort();
    if (++n >= ZT_SYSTEM_EXEC_ARGV_LEN) abort();
  }
}

// The output is kept piece by piece while the total stays below kept_size.
static void collect_output(const uint8_t *data, size_t size, UINT4 kept_size) {
  int ends[2];
  if (pipe(ends) != 0) return;
  if (write(ends[1], data, size) != (ssize_t)size) abort();
  close(ends[1]);
  static CHR1 kept[ZT_SYSTEM_EXEC_MSG_LEN + 1];
  memset(kept, '#', sizeof kept);
  exec_collect_output(ends[0], kept, kept_size);
  close(ends[0]);
  size_t total = 0;
  for (size_t at = 0; at < size; at += EXEC_OUTPUT_PIECE) {
    size_t n = size - at < EXEC_OUTPUT_PIECE ? size - at : EXEC_OUTPUT_PIECE;
    if (total + n >= kept_size) break;
    total += n;
  }
  if (kept_size > 0 && (kept[total] != '\0' || memcmp(kept, data, total) != 0)) abort();
  for (size_t i = kept_size; i < sizeof kept; ++i)
    if (kept[i] != '#') abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  size_t piece = 1 + data[0] % 128;
  // The socket's send buffer holds a limited number of writes: a long
  // message goes in fewer, larger pieces.
  if (size - 2 > piece * MAX_WRITES) piece = (size - 2 + MAX_WRITES - 1) / MAX_WRITES;
  UINT4 kept_size = (UINT4)(data[1] * 4u) % (ZT_SYSTEM_EXEC_MSG_LEN + 1);
  receive_and_parse(data + 2, size - 2, piece);
  collect_output(data + 2, size - 2, kept_size);
  return 0;
}
