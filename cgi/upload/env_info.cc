#include "env_info.h"

#include <cstdio>
#include <cstring>

#include "text_line.h"

namespace {

// Copies the first blank-delimited word after the first ":" of line into
// field (capacity bytes, always terminated, cut when longer). A line
// without ":", starting with ":" or without a word leaves field untouched.
void take_value(const char *line, char *field, size_t capacity) {
  const char *p = strchr(line, ':');
  if (!p || p == line) return;  // the key must come before the colon
  ++p;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  size_t length = strcspn(p, " \t\n\r\v\f");
  if (length == 0) return;
  if (length > capacity - 1) length = capacity - 1;
  memcpy(field, p, length);
  field[length] = '\0';
}

}  // namespace

int read_env_info(const char *path, int line_size, env_info *info) {
  memset(info, 0, sizeof *info);
  FILE *file = fopen(path, "r");
  if (!file) return -1;
  char line[256];
  if (line_size > (int)sizeof line) line_size = sizeof line;
  if (line_size < 2) line_size = 2;
  while (fgets(line, line_size, file)) {
    strip_newline(line);
    if (strstr(line, "SERIES_MAGIC")) take_value(line, info->series_magic, sizeof info->series_magic);
    if (strstr(line, "SERIES_NAME")) take_value(line, info->series_name, sizeof info->series_name);
    if (strstr(line, "MAGIC_NUMBER")) take_value(line, info->magic_number, sizeof info->magic_number);
  }
  fclose(file);
  return 0;
}
