#include "upload/upload_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "device/device_file.h"

namespace {

enum { COPY_CHUNK = 65536 };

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

}  // namespace

// A firmware image of 30 MB would take thirty thousand reads and writes of
// 1 KiB through data.cgi, which the device's CPU feels: the kernel copies
// it instead, and where it cannot, the chunks are 64 KiB. Either way the
// memory used does not grow with the file.
int copy_upload_to(upload_handle *handle, const char *path) {
  int destination = open_device_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (destination < 0) return -1;
  int status = 0;
  int copied = kernel_copy(handle, destination);
  if (copied < 0) status = -1;
  if (copied == 0) {
    static char chunk[COPY_CHUNK];
    int count = 0;
    while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) {
      if (write_all(destination, chunk, (size_t)count) != 0) {
        status = -1;
        break;
      }
    }
  }
  if (close(destination) != 0) status = -1;
  if (status != 0) unlink(path);
  return status;
}

