#include "upload/upload_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "device/file_link.h"
#include "upload/upload_copy.h"

namespace {

enum { LINK_ATTEMPTS = 3 };

// The permissions that creating or truncating path with mode 0666 gives,
// less what would let another user change the stored file: what stood at
// the name may be another user's file of mode 0666 (or set-id), and the
// umask of the web server may be 0.
mode_t permissions_for(const struct stat *existing, bool exists) {
  mode_t mode;
  if (exists && S_ISREG(existing->st_mode)) {
    mode = existing->st_mode;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return mode & STORED_FILE_PERMISSIONS;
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

int make_upload_destination(const char *path) {
  for (int attempt = 0; attempt < LINK_ATTEMPTS; ++attempt) {
    // O_EXCL never follows a link, not even a dangling one.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      int made = fchmod(fd, permissions_for(nullptr, false));
      if (close(fd) != 0 || made != 0) {
        unlink(path);
        return -1;
      }
      return 0;
    }
    if (errno != EEXIST) return -1;
    struct stat existing;
    if (lstat(path, &existing) != 0) continue;  // gone meanwhile: try again
    if (!S_ISLNK(existing.st_mode)) return S_ISREG(existing.st_mode) ? 0 : -1;
    if (unlink(path) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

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
