// Appends the image checksum of a whole file to its end (no option of the
// tool uses it; kept for the tools that build on this unit).
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "crc32.h"
#include "image_file.h"
#include "mapped_file.h"

int update_file_crc32(const char *path) {
  mapped_file m;
  int r = map_input_file(path, &m, FILEOP_FAILED, MAP_READ_ALL);
  if (r != 0) return r;
  uint32_t crc = update_crc32(m.data, m.size);
  release_input_file(&m);
  int fd = open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("open");
    return FILEOP_FAILED;
  }
  unsigned char trailer[4];
  store_be32(trailer, crc);
  bool whole = write_all(fd, trailer, sizeof trailer) == sizeof trailer;
  if (!whole) std::perror("write");
  close(fd);
  return whole ? FILEOP_DONE : FILEOP_FAILED;
}
