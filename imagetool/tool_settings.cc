#include "tool_settings.h"

#include <cstring>

int ignore_flag = 1;
int extractheader_only = 0;
char input_filename[INPUT_FILENAME_SIZE];
char output_filename[OUTPUT_FILENAME_SIZE];
char type_str[TYPE_STR_SIZE];
char s[IMAGE_NAME_SIZE];

const char kDefaultImageBase[] = "MAV-RTL93xx";

bool copy_text(char *dst, size_t cap, const char *src) {
  size_t len = std::strlen(src);
  if (len >= cap) return false;
  std::memcpy(dst, src, len + 1);
  return true;
}
