// The snapshot loader over any file, then a save of what it loaded; the
// files are anonymous memory files.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/snapshot.h"
#include "request/upload_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  int fd = memfd_create("snapshot", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != (ssize_t)size) {
    close(fd);
    return 0;
  }
  char path[64];
  // The loader takes a path, and an anonymous file has none but this one, so fd stays open until
  // the end. Opening the path starts reading at offset 0, wherever the write above left fd.
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  capture_cgi_env();
  if (load_request_snapshot(path) == SNAPSHOT_OK) {
    for (form_entry *e = form_entries; e; e = e->next) {
      upload_handle *handle = nullptr;
      if (upload_open(e->name, &handle) == FORM_OK) {
        char chunk[256];
        int count;
        // Reads each upload to its end in small chunks; entries that upload_open refuses are
        // passed over.
        while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) {
        }
        upload_close(handle);
      }
    }
    int out = memfd_create("saved", 0);
    if (out >= 0) {
      snprintf(path, sizeof path, "/proc/self/fd/%d", out);
      save_request_snapshot(path);
      close(out);
    }
  }
  // Comes after the save, which needs the loaded entries, and also runs when the load was refused.
  release_request_resources();
  close(fd);
  return 0;
}
