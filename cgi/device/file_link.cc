#include "device/file_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "device/device_paths.h"

// Through the descriptor's name under /proc, which any process may link;
// else by the descriptor itself, which older kernels allow only to a
// privileged process.
int link_open_file(int fd, const char *path) {
  char own[48];
  snprintf(own, sizeof own, OWN_DESCRIPTOR_FORMAT, fd);
  if (linkat(AT_FDCWD, own, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return -1;
#ifdef AT_EMPTY_PATH
  int first_error = errno;
  if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  if (errno != EEXIST) errno = first_error;
#endif
  return -1;
}
