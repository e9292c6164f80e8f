#include "upload/upload_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "device/file_link.h"
#include "upload/upload_copy.h"

namespace {

enum { LINK_ATTEMPTS = 3 };

// The permissions that creating or truncating path with mode 0666 gives.
mode_t permissions_for(const struct stat *existing, bool exists) {
  if (exists && S_ISREG(existing->st_mode)) return existing->st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the upload's own file the name path, replacing what is there: the
// name appears with every byte at once. 0, or -1 when the file cannot be
// linked (nothing at path was removed then, unless another process keeps
// putting a file there).
int link_into_place(int fd, const char *path, mode_t mode) {
  if (fchmod(fd, mode) != 0) return -1;
  for (int attempt = 0; attempt < LINK_ATTEMPTS; ++attempt) {
    if (link_open_file(fd, path) == 0) return 0;
    if (errno != EEXIST) return -1;
    if (unlink(path) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

}  // namespace

int store_upload_at(upload_handle *handle, const char *path) {
  struct stat existing;
  bool exists = lstat(path, &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) return -1;
  mode_t mode = permissions_for(&existing, exists);
  if (link_into_place(fileno(handle->stream), path, mode) == 0) return 0;
  // The upload's file is left untouched: its private permissions back.
  fchmod(fileno(handle->stream), 0600);
  if (copy_upload_to(handle, path, mode) == 0) return 0;
  // As when the file was written in place: a failed store leaves nothing
  // at path, no earlier file either.
  unlink(path);
  return -1;
}
