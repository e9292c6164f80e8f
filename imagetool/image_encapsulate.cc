// Making an image: header, checksums, name, and the file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "crc32.h"
#include "image_file.h"
#include "mapped_file.h"
#include "tool_settings.h"

// Builds the name of the image into `s` (1024 bytes). Returns false, with a
// message, when it does not fit: a name is never cut.
static bool build_image_name(const char *dir) {
  bool config = std::strcmp(type_str, "Config") == 0;
  const char *ext = config ? "cfg" : "img";
  char module_text[MODULE_FIELD + 1];
  std::snprintf(module_text, sizeof module_text, "%.*s", MODULE_FIELD, _core_header.module);
  const char *base = output_filename[0] ? output_filename
                     : (config && !dir) ? module_text
                                        : kDefaultImageBase;
  int n;
  if (dir) {
    // One trailing "/" of the directory is dropped.
    size_t dlen = std::strlen(dir);
    if (dlen > 0 && dir[dlen - 1] == '/') --dlen;
    n = std::snprintf(s, sizeof s, "%.*s/%s.%s", (int)dlen, dir, base, ext);
  } else {
    n = std::snprintf(s, sizeof s, "%s.%s", base, ext);
  }
  if (n < 0 || (size_t)n >= sizeof s) {
    std::fprintf(stderr, "image name too long: the output directory and name exceed %d characters\n",
                 (int)sizeof s - 1);
    s[0] = '\0';
    return false;
  }
  return true;
}

// Fills size and both checksums of _core_header into `bytes`, the header as
// stored, from the payload's register.
static void finish_header(uint32_t data_register, size_t len, unsigned char bytes[IMAGE_HEADER_SIZE]) {
  imagehdr *h = &_core_header;
  h->size = (uint32_t)len;
  h->data_crc = data_register;
  h->header_crc = 0;
  imagehdr_store(h, bytes);
  h->header_crc = update_crc32(bytes, IMAGE_HEADER_SIZE);
  store_be32(bytes + 4, h->header_crc);
}

static void print_made_header() {
  if (ignore_flag) {
    print_image_header(&_core_header);
    std::printf("\n");
  }
}

// The payload goes out in pieces that are checksummed just before they are
// written, while they are still in the processor's cache: one pass over
// memory instead of two. The header, which holds the checksum, is written
// last, at the front. What the file and the output hold is the same as
// checksumming first and writing after.
static const size_t kPiece = 256 * 1024;

const char *encapsulate(const unsigned char *payload, const char *dir, size_t len) {
  unsigned char bytes[IMAGE_HEADER_SIZE];
  if (!build_image_name(dir)) {
    finish_header(update_crc32(payload, len), len, bytes);
    print_made_header();
    return nullptr;
  }
  int fd = open(s, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    int open_errno = errno;
    finish_header(update_crc32(payload, len), len, bytes);
    print_made_header();
    if (ignore_flag) {
      errno = open_errno;
      std::perror("open fail");
      std::printf("filename %s \n", s);
    }
    return nullptr;
  }
  errno = 0;
  uint32_t reg = 0;
  size_t done = 0;
  bool whole = lseek(fd, IMAGE_HEADER_SIZE, SEEK_SET) == IMAGE_HEADER_SIZE;
  while (whole && done < len) {
    size_t n = len - done < kPiece ? len - done : kPiece;
    reg = crc32_register(reg, payload + done, n);
    whole = write_all(fd, payload + done, n) == n;
    done += n;
  }
  int write_errno = errno;
  // After a failed write the rest is still checksummed for the print.
  if (done < len) reg = crc32_register(reg, payload + done, len - done);
  finish_header(reg, len, bytes);
  if (whole)
    whole = pwrite(fd, bytes, sizeof bytes, 0) == (ssize_t)sizeof bytes;
  if (!whole && !write_errno) write_errno = errno;
  print_made_header();
  // A full disk may only show at close time on some file systems.
  if (close(fd) != 0 && whole) {
    whole = false;
    write_errno = errno;
  }
  if (!whole) {
    // A short image must not be left behind under the image's name.
    unlink(s);
    errno = write_errno ? write_errno : EIO;
    std::perror("write");
    return nullptr;
  }
  return s;
}
