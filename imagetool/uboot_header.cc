// The printed form of a legacy kernel image header, stored by the upload
// program as image.txt.
#include <cstdio>
#include <cstring>

#include "image_file.h"
#include "mapped_file.h"

enum { UBOOT_NAME_OFFSET = 32, UBOOT_NAME_SIZE = 32 };

int decapsulate_uboot(const char *path, const char * /*dir*/) {
  mapped_file m;
  int r = map_image_file(path, &m);
  if (r != 0) return r;
  unsigned char h[IMAGE_HEADER_SIZE];
  std::memcpy(h, m.data, sizeof h);
  release_input_file(&m);

  uint32_t magic = load_be32(h + 0);
  char date[48];
  format_header_date(load_be32(h + 8), date, sizeof date);
  // The name may fill all 32 bytes without a NUL; the text behind it is
  // counted to at most 31 characters and never read past the header.
  const char *name = reinterpret_cast<const char *>(h + UBOOT_NAME_OFFSET);
  size_t name_len = strnlen(name, UBOOT_NAME_SIZE - 1);
  int rest_room = (int)(UBOOT_NAME_SIZE - (name_len + 1));
  std::printf("magic number: 0x%08x\n", magic);
  std::printf("header crc: 0x%x\n", load_be32(h + 4));
  std::printf("date: %s\n", date);
  std::printf("filesize: %d\n", (int)load_be32(h + 12));
  std::printf("Data crc: 0x%x\n", load_be32(h + 24));
  std::printf("Module: %.*s\n", UBOOT_NAME_SIZE, name);
  std::printf("Model: %.*s\n", rest_room, name + name_len + 1);
  std::printf("CheckFlag:%d\n", magic == 0xFFFFFFFFu ? 0 : 1);
  return FILEOP_DONE;
}
