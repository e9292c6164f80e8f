/*
 * Writes the prefix, then the formatted text; callers supply the newline.
 */
#include "tool_message.h"

#include <cstdarg>
#include <cstdio>

void tool_message(const char *format, ...) {
  std::fputs("Blobsmith: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
