/*
 * Loops over read until the buffer is full; got is both the count so far and the next write
 * offset.
 */
#include "read_block.h"

#include <errno.h>
#include <unistd.h>

int readBlock(int fd, void *bytes, size_t size) {
  unsigned char *p = static_cast<unsigned char *>(bytes);
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 1;
    got += static_cast<size_t>(n);
  }
  return 0;
}
