/*
 * Measures before copying, so a four-letter text needs cap 5.
 */
#include "text_copy.h"

#include <cstring>

bool copy_text(char *dst, size_t cap, const char *src) {
  size_t len = std::strlen(src);
  if (len >= cap) return false;
  std::memcpy(dst, src, len + 1);
  return true;
}
