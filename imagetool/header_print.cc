// The printed form of an image header, read back by the upload program.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "image_header.h"

void format_header_date(uint32_t date, char *out, size_t cap) {
  time_t t = (time_t)date;
  struct tm tm;
  if (!localtime_r(&t, &tm)) std::memset(&tm, 0, sizeof tm);
  std::snprintf(out, cap, "%u/%u/%u %02d:%02d", (unsigned)(tm.tm_year + 1900),
                (unsigned)(tm.tm_mon + 1), (unsigned)tm.tm_mday, tm.tm_hour, tm.tm_min);
}

// The packed name sits behind the module text (counted to its NUL, at most
// 31 characters) and is printed up to its NUL but never past the field.
void print_image_header(const imagehdr *h) {
  char date[48];
  format_header_date(h->date, date, sizeof date);
  size_t text_len = strnlen(h->module, MODULE_FIELD - 1);
  int name_room = (int)(MODULE_FIELD - (text_len + 1));
  std::printf("magic number: 0x%x\n", h->magic_num);
  std::printf("header crc: 0x%x\n", h->header_crc);
  std::printf("date: %s\n", date);
  std::printf("filesize: %d\n", (int)h->size);
  std::printf("company: %.7s\n", h->company);
  std::printf("Data crc: 0x%x\n", h->data_crc);
  std::printf("version: %d.%02d.%02d\n", h->version[0], h->version[1], h->version[2]);
  std::printf("Module: %.*s\n", MODULE_FIELD, h->module);
  std::printf("Model: %.*s\n", name_room, h->module + text_len + 1);
}

void print_image_header_size() {
  std::printf("size of image`s header= %d\n", (int)sizeof(imagehdr));
}
