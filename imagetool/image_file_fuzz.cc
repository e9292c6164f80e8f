// Fuzzes what reads an image file: both checks, the unpacking (header print,
// payload and file_info.txt into a folder of the run) and the legacy kernel
// header print, over any file content. The first byte chooses the settings;
// the magic number expected is the file's own, so the checks reach the
// checksums.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image_file.h"
#include "image_header.h"
#include "tool_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  static FILE *sink = std::freopen("/dev/null", "w", stdout);
  (void)sink;
  // The unpacked files go to a folder of this run, in the working directory.
  static char dir[] = "blobsmith_fuzz.XXXXXX";
  static const char *unpack_dir = mkdtemp(dir);
  if (size < 1 || size > 1 << 16) return 0;
  unsigned flags = data[0];
  ++data;
  --size;

  int fd = memfd_create("image", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == (ssize_t)size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The name printed into file_info.txt: payload bytes, up to 127 of them.
    size_t name_length = size > IMAGE_HEADER_SIZE ? size - IMAGE_HEADER_SIZE : 0;
    if (name_length > sizeof input_filename - 1) name_length = sizeof input_filename - 1;
    if (name_length) std::memcpy(input_filename, data + IMAGE_HEADER_SIZE, name_length);
    input_filename[name_length] = '\0';
    gu4magic_num = size >= 4 ? load_be32(data) : 0;
    ignore_flag = flags & 1;
    extractheader_only = (flags >> 1) & 1;
    int check = check_file_crc32(path);
    if (check != CHECK_GOOD && check != CHECK_BAD) abort();
    check = check_file_crc32_uboot(path);
    if (check != CHECK_GOOD && check != CHECK_BAD) abort();
    // A file shorter than a header is only said to be so, on every call.
    if (size >= IMAGE_HEADER_SIZE) {
      const char *to = (flags & 4) && unpack_dir ? unpack_dir : nullptr;
      decapsulate(path, to);
      decapsulate_uboot(path, nullptr);
      if (to) {
        char unpacked[UNPACK_PATH_SIZE + 32];
        std::snprintf(unpacked, sizeof unpacked, "%s/%s.image", to, kDefaultImageBase);
        unlink(unpacked);
        std::snprintf(unpacked, sizeof unpacked, "%s/file_info.txt", to);
        unlink(unpacked);
      }
    }
  }
  close(fd);
  return 0;
}
