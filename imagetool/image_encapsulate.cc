// Making an image: header, checksums, name, and the file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "crc32.h"
#include "image_file.h"
#include "mapped_file.h"
#include "output_file.h"
#include "tool_settings.h"
#include "tool_message.h"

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
    tool_message("image name too long: the output directory and name exceed %d characters\n",
                 (int)sizeof s - 1);
    s[0] = '\0';
    return false;
  }
  return true;
}

// The image cannot be created under its name (errno says why).
static void report_open_failure() {
  if (!ignore_flag) return;
  std::perror("open fail");
  std::printf("filename %s \n", s);
}

const char *encapsulate(const mapped_file *payload, const char *dir) {
  imagehdr *h = &_core_header;
  size_t len = payload->size;
  h->size = (uint32_t)len;
  h->data_crc = update_crc32(payload->data, len);
  h->header_crc = 0;
  unsigned char bytes[IMAGE_HEADER_SIZE];
  imagehdr_store(h, bytes);
  h->header_crc = update_crc32(bytes, sizeof bytes);
  store_be32(bytes + 4, h->header_crc);

  if (ignore_flag) {
    print_image_header(h);
    std::printf("\n");
  }
  if (!build_image_name(dir)) return nullptr;

  // An image under the name is kept, and the make fails before a byte is
  // written; the name is checked again when the image is put in place.
  output_file out;
  struct stat existing;
  if (lstat(s, &existing) == 0) {
    errno = EEXIST;
    report_open_failure();
    return nullptr;
  }
  if (output_create(&out, s) != 0) {
    report_open_failure();
    return nullptr;
  }
  errno = 0;
  bool whole = write_all(out.fd, bytes, sizeof bytes) == sizeof bytes &&
               copy_mapped_bytes(payload, 0, len, out.fd) == len;
  if (!whole) {
    // A short image never appears under the image's name.
    if (errno == 0) errno = EIO;
    output_discard(&out);
    std::perror("write");
    return nullptr;
  }
  switch (output_commit(&out, s, KEEP_EXISTING)) {
    case COMMIT_DONE: return s;
    case COMMIT_CLOSE_FAILED: std::perror("write"); break;
    case COMMIT_PLACE_FAILED:
      if (errno == EEXIST) {
        report_open_failure();  // an image appeared under the name meanwhile
      } else {
        std::perror("rename");
      }
      break;
  }
  return nullptr;
}
