// The minimum-version rule over any restriction file and any version text
// of an image: the input is the version, a NUL, then the file's content.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "upload/version_restrict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  const char *text = (const char *)data;
  const char *nul = (const char *)memchr(text, '\0', size);
  size_t version_length = nul ? (size_t)(nul - text) : size;
  char *version = (char *)malloc(version_length + 1);
  memcpy(version, text, version_length);
  version[version_length] = '\0';
  const char *content = nul ? nul + 1 : text + size;
  size_t length = size - (size_t)(content - text);

  int fd = memfd_create("firmware_restricted", 0);
  if (fd >= 0) {
    if (write(fd, content, length) == (ssize_t)length) {
      char path[64];
      snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
      int restricted = version_is_restricted_by(version, path);
      if (restricted != 0 && restricted != 1) abort();
      // The same rule for a version given as null.
      restricted = version_is_restricted_by(nullptr, path);
      if (restricted != 0 && restricted != 1) abort();
    }
    close(fd);
  }
  free(version);
  return 0;
}
