// The size limit file reader over any content: the limit is always the
// megabytes it read (never 0) counted in bytes, held within the int range.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "entry/size_limit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  int fd = memfd_create("size_limit", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == (ssize_t)size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int limit = 0, megabytes = 0;
    read_upload_size_limit_from(path, &limit, &megabytes);
    long long bytes = (long long)megabytes * MEGABYTE;
    if (bytes > INT_MAX) bytes = INT_MAX;
    if (bytes < INT_MIN) bytes = INT_MIN;
    if (megabytes == 0 || limit != (int)bytes) abort();
  }
  close(fd);
  return 0;
}
