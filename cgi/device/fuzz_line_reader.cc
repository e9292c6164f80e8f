// The line reader against fgets over any file content: the same lines for
// any line size, however the reads cut the content. The first two bytes
// choose the line size and the size of the pieces the content arrives in.
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/line_reader.h"

namespace {

enum { LINE_MAX_SIZE = 300, MAX_PACKETS = 64 };

// The next fgets line of stream and of the reader must be the same.
void compare_lines(FILE *stream, line_reader *reader, int size) {
  for (;;) {
    char expected[LINE_MAX_SIZE + 8], got[LINE_MAX_SIZE + 8];
    memset(got, 'x', sizeof got);
    bool has_expected = stream && fgets(expected, size, stream) != nullptr;
    bool has_got = read_line(reader, got, size) != 0;
    if (has_expected != has_got) abort();
    if (!has_got) return;
    // Terminated within the size, and the same text.
    if (!memchr(got, '\0', (size_t)size)) abort();
    if (strcmp(expected, got) != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096 + 2) return 0;
  int line_size = 2 + data[0] % (LINE_MAX_SIZE - 1);
  size_t piece = 1 + data[1] % LINE_READER_BUFFER_SIZE;
  const char *content = (const char *)data + 2;
  size_t length = size - 2;
  // The socket's send buffer holds a limited number of packets: a long
  // content comes in fewer, larger pieces (still at most the reader's buffer).
  if (length > piece * MAX_PACKETS) piece = (length + MAX_PACKETS - 1) / MAX_PACKETS;

  // As packets of piece bytes: every read ends at a packet.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return 0;
  for (size_t sent = 0; sent < length; sent += piece) {
    size_t count = length - sent < piece ? length - sent : piece;
    if (write(ends[1], content + sent, count) != (ssize_t)count) abort();
  }
  close(ends[1]);
  // fmemopen cannot open an empty buffer for reading on every C library:
  // an empty content is simply no stream, which gives no line either.
  char *copy = (char *)malloc(length ? length : 1);
  memcpy(copy, content, length);
  FILE *stream = length ? fmemopen(copy, length, "r") : nullptr;
  line_reader reader;
  start_line_reader(&reader, ends[0]);
  compare_lines(stream, &reader, line_size);
  if (stream) fclose(stream);
  close(ends[0]);

  // The first line of the same content as a file.
  int fd = memfd_create("device_file", 0);
  if (fd >= 0) {
    if (write(fd, content, length) == (ssize_t)length) {
      char path[64], first[LINE_MAX_SIZE];
      snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
      FILE *again = length ? fmemopen(copy, length, "r") : nullptr;
      char expected[LINE_MAX_SIZE];
      bool has_expected = again && fgets(expected, line_size, again) != nullptr;
      if (again) fclose(again);
      bool has_first = read_device_file_first_line(path, first, line_size) != 0;
      if (has_expected != has_first || (has_first && strcmp(expected, first) != 0)) abort();
    }
    close(fd);
  }
  free(copy);
  return 0;
}
