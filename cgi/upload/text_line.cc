/*
 * Trims and parses one-line texts in place, treating null like an empty text.
 */
#include "text_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void strip_newline(char *text) {
  if (!text) return;
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

int text_to_int(const char *text) {
  if (!text) return 0;
  long value = strtol(text, nullptr, 10);
  // With a 64-bit long, "3000000000" arrives here intact and becomes 2147483647; strtol itself
  // saturates beyond long.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}
