#include "upload/upload_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "device/device_file.h"

namespace {

enum { COPY_CHUNK = 65536, COPY_PATH_SIZE = 256 };

// Lets the kernel copy the rest of the open upload into destination, page
// by page, without passing the bytes through data.cgi. Gives 1 when the
// whole upload was copied, 0 when the kernel cannot copy between these
// files (nothing was copied then), -1 when a copy failed on the way.
int kernel_copy(upload_handle *handle, int destination) {
  int source = fileno(handle->stream);
  bool started = false;
  for (;;) {
    ssize_t copied = copy_file_range(source, nullptr, destination, nullptr, 1 << 30, 0);
    if (copied == 0) return 1;
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (!started && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                     errno == EOPNOTSUPP || errno == EBADF)) {
      return 0;
    }
    return -1;
  }
}

// 0 when every byte of the upload reached destination.
int copy_bytes(upload_handle *handle, int destination) {
  int copied = kernel_copy(handle, destination);
  if (copied != 0) return copied > 0 ? 0 : -1;
  static char chunk[COPY_CHUNK];
  int count = 0;
  while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) {
    if (write_all(destination, chunk, (size_t)count) != 0) return -1;
  }
  return 0;
}

}  // namespace

// A firmware image of 30 MB would take thirty thousand reads and writes of
// 1 KiB through data.cgi, which the device's CPU feels: the kernel copies
// it instead, and where it cannot, the chunks are 64 KiB. Either way the
// memory used does not grow with the file.
int copy_upload_to(upload_handle *handle, const char *path, mode_t mode) {
  struct stat existing;
  if (lstat(path, &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    return -1;
  char temp_path[COPY_PATH_SIZE];
  int length = snprintf(temp_path, sizeof temp_path, "%s.XXXXXX", path);
  if (length < 0 || length >= (int)sizeof temp_path) return -1;
  int destination = mkstemp(temp_path);
  if (destination < 0) return -1;
  int status = fchmod(destination, mode) == 0 ? copy_bytes(handle, destination) : -1;
  // A full file system may only show when the file is closed.
  if (close(destination) != 0) status = -1;
  if (status == 0 && rename(temp_path, path) != 0) status = -1;
  if (status != 0) unlink(temp_path);
  return status;
}
