#include "regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens without blocking, keeps the descriptor only for a regular file and
// turns blocking back on for it; -1 otherwise, with *refused telling that
// something other than a regular file stands at path.
static int openRegular(const char *path, int flags, bool *refused) {
  *refused = false;
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A folder cannot be opened for writing, and a FIFO without a reader
    // or a socket cannot be opened at all: each is the wrong kind of file.
    *refused = errno == EISDIR || errno == ENXIO;
    return -1;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int mode = regular ? fcntl(fd, F_GETFL) : -1;
  if (!regular || mode < 0 || fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
    *refused = !regular;
    close(fd);
    return -1;
  }
  return fd;
}

int openRegularFile(const char *path, int flags) {
  bool refused;
  int fd = openRegular(path, flags, &refused);
  if (fd >= 0) return fd;
  return refused ? REGULAR_FILE_REFUSED : REGULAR_FILE_ABSENT;
}

FILE *createRegularFile(const char *path) {
  bool refused;
  int fd = openRegular(path, O_WRONLY | O_CREAT, &refused);
  if (fd < 0) return nullptr;
  // Truncated only now that it is known to be a regular file.
  FILE *file = ftruncate(fd, 0) == 0 ? fdopen(fd, "w") : nullptr;
  if (!file) close(fd);
  return file;
}
