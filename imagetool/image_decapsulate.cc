// Unpacking an image into a directory: the payload file and file_info.txt.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "image_file.h"
#include "mapped_file.h"
#include "output_file.h"
#include "tool_settings.h"
#include "tool_message.h"

static const char kInfoName[] = "file_info.txt";

// Composes "%s/%s" (directory, name) into `out` of UNPACK_PATH_SIZE bytes.
// Returns false, with a message, when the path does not fit: never cut.
static bool unpack_path(char *out, const char *dir, const char *name) {
  int n = std::snprintf(out, UNPACK_PATH_SIZE, "%s/%s", dir, name);
  if (n < 0 || n >= UNPACK_PATH_SIZE) {
    tool_message("output path too long: %s/%s (at most %d characters)\n", dir, name,
                 UNPACK_PATH_SIZE - 1);
    return false;
  }
  return true;
}

// Starts an unpacked file afresh. Whatever stands under its name is removed
// first, never opened: a symbolic link or a second name planted in the work
// area would have the image written through it onto another file, a FIFO
// would hold the open, and an older file would be taken for this image's
// while the new one is written (it would also keep its room on a small
// /tmp). The file is written under a temporary name and takes its name only
// when it is whole. -1 after the create failed (errno set).
static int start_unpacked_file(output_file *f, const char *path) {
  unlink(path);
  return output_create(f, path);
}

// Puts a whole unpacked file in place; the system error is printed for
// "close" or "rename" when that fails.
static int finish_unpacked_file(output_file *f, const char *path) {
  switch (output_commit(f, path, REPLACE_EXISTING)) {
    case COMMIT_DONE: return FILEOP_DONE;
    case COMMIT_CLOSE_FAILED: std::perror("close"); break;
    case COMMIT_PLACE_FAILED: std::perror("rename"); break;
  }
  return FILEOP_FAILED;
}

// An existing file_info.txt is replaced: a longer older file would keep its
// tail behind the new lines. A description that could not be written whole
// (a full /tmp) never appears, so that no reader takes a cut one for the
// image's.
int exportinfo(const char *dir, const imagehdr *h) {
  char path[UNPACK_PATH_SIZE];
  if (!unpack_path(path, dir, kInfoName)) return FILEOP_FAILED;
  output_file out;
  if (start_unpacked_file(&out, path) != 0) {
    std::perror("open");
    return FILEOP_OPEN_FAILED;
  }
  char date[48];
  format_header_date(h->date, date, sizeof date);
  // Sized for the longest line: "Filename: " and a 127-character name.
  char line[INPUT_FILENAME_SIZE + 32];
  const int cap = (int)sizeof line;
  for (int i = 0; i < 7; ++i) {
    int n;
    switch (i) {
      case 0: n = std::snprintf(line, cap, "Filename: %s\n", input_filename); break;
      case 1: n = std::snprintf(line, cap, "magic number: 0x%08x\n", h->magic_num); break;
      case 2: n = std::snprintf(line, cap, "date: %s\n", date); break;
      case 3: n = std::snprintf(line, cap, "size: %d\n", (int)h->size); break;
      case 4: n = std::snprintf(line, cap, "Vendor: %.7s\n", h->company); break;
      case 5:
        n = std::snprintf(line, cap, "version: %d.%02d.%02d\n", h->version[0], h->version[1],
                          h->version[2]);
        break;
      default: n = std::snprintf(line, cap, "module: %.*s\n", MODULE_FIELD, h->module); break;
    }
    // Every line fits its buffer: the longest field is the 127-character name.
    if (n > 0 && n < cap && write_all(out.fd, line, (size_t)n) != (size_t)n) {
      std::perror("write");
      output_discard(&out);
      return FILEOP_FAILED;
    }
  }
  return finish_unpacked_file(&out, path);
}

int map_image_file(const char *path, mapped_file *m) {
  int r = map_input_file(path, m, FILEOP_OPEN_FAILED, MAP_READ_HEADER);
  if (r != 0) return r;
  if (m->size < IMAGE_HEADER_SIZE) {
    tool_message("%s is shorter than an image header\n", path);
    release_input_file(m);
    return FILEOP_FAILED;
  }
  return 0;
}

// Writes the `size` payload bytes behind the header into a new payload file.
static int write_payload(const mapped_file *m, const char *payload_path, uint32_t size) {
  output_file out;
  if (start_unpacked_file(&out, payload_path) != 0) {
    std::perror("open");
    return FILEOP_OPEN_FAILED;
  }
  if (copy_mapped_bytes(m, IMAGE_HEADER_SIZE, size, out.fd) != size) {
    output_discard(&out);
    return FILEOP_FAILED;
  }
  return finish_unpacked_file(&out, payload_path);
}

// Everything decapsulate does with the mapped image; the caller releases
// the mapping whatever the result.
static int unpack_mapped_image(const mapped_file *m, const char *dir) {
  imagehdr_load(m->data, &_core_header);
  const imagehdr *h = &_core_header;
  if (!extractheader_only && (unsigned long long)m->size != (unsigned long long)h->size + 64)
    return FILEOP_FAILED;
  if (!dir) {
    if (ignore_flag) print_image_header(h);
    return FILEOP_DONE;
  }
  // Both paths are composed before anything is printed or written.
  char payload_name[UNPACK_PATH_SIZE], payload_path[UNPACK_PATH_SIZE], info_path[UNPACK_PATH_SIZE];
  std::snprintf(payload_name, sizeof payload_name, "%s.image", kDefaultImageBase);
  if (!unpack_path(payload_path, dir, payload_name) || !unpack_path(info_path, dir, kInfoName))
    return FILEOP_FAILED;
  print_image_header(h);
  // The upload program reads the first line while the unpacking goes on.
  std::fflush(stdout);
  if (!extractheader_only) {
    // An earlier image's description never stands beside this image's
    // payload, nor in place of one that could not be written.
    unlink(info_path);
    int written = write_payload(m, payload_path, h->size);
    if (written != FILEOP_DONE) return written;
  }
  return exportinfo(dir, h);
}

int decapsulate(const char *path, const char *dir) {
  mapped_file m;
  int result = map_image_file(path, &m);
  if (result == 0) {
    result = unpack_mapped_image(&m, dir);
    // A mapping or descriptor that cannot be released turns a success into
    // a failure; the release has printed why.
    if (release_input_file(&m) != 0 && result == FILEOP_DONE) result = FILEOP_FAILED;
  }
  return result;
}
