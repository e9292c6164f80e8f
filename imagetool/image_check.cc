// Checking an image: magic number, payload checksum, header checksum. The
// checks print nothing about a mismatch; only the result tells.
#include <cstring>

#include "crc32.h"
#include "image_file.h"
#include "mapped_file.h"

namespace {

typedef uint32_t (*checksum_fn)(const unsigned char *buf, size_t len);

uint32_t image_checksum(const unsigned char *buf, size_t len) { return update_crc32(buf, len); }
uint32_t standard_checksum(const unsigned char *buf, size_t len) { return crc32(0, buf, len); }

// The longest well-formed image: a header and as many payload bytes as its
// 32-bit size field can count.
const unsigned long long kLongestImage = IMAGE_HEADER_SIZE + 0xFFFFFFFFull;

// The payload is everything behind the first 64 bytes, whatever `size`
// says. A file shorter than a header, or longer than any image, is bad and
// is not read at all.
int check_with(const char *path, checksum_fn sum) {
  mapped_file m;
  int r = open_input_file(path, &m, FILEOP_FAILED);
  if (r != 0) return r;
  if (m.file_size < IMAGE_HEADER_SIZE || m.file_size > kLongestImage) {
    release_input_file(&m);
    return CHECK_BAD;
  }
  r = map_opened_file(path, &m, MAP_READ_ALL);
  if (r != 0) return r;
  unsigned char header[IMAGE_HEADER_SIZE];
  std::memcpy(header, m.data, sizeof header);
  if (load_be32(header + 0) != gu4magic_num) {
    release_input_file(&m);
    return CHECK_BAD;
  }
  uint32_t data_crc = sum(m.data + IMAGE_HEADER_SIZE, m.size - IMAGE_HEADER_SIZE);
  release_input_file(&m);
  if (data_crc != load_be32(header + 24)) return CHECK_BAD;
  uint32_t stored = load_be32(header + 4);
  std::memset(header + 4, 0, 4);
  return sum(header, sizeof header) == stored ? CHECK_GOOD : CHECK_BAD;
}

}  // namespace

int check_file_crc32(const char *path) { return check_with(path, image_checksum); }

int check_file_crc32_uboot(const char *path) { return check_with(path, standard_checksum); }
