/*
 * Looks up values by key in the device's env info file. read_env_info makes one lookup per key,
 * and each lookup opens the file again and scans it to the end, so the order of the lines does not
 * matter. Only the first lookup decides whether the whole read failed.
 */
#include "upload/env_info.h"

#include <cstdio>
#include <cstring>

#include "device/device_file.h"
#include "device/device_paths.h"
#include "request/ascii_text.h"
#include "upload/run_command.h"

enum { ENV_INFO_LINE_MAX = 255 };

// The first blank-delimited word after the first ":" of a line, when at least
// one character stands before that ":" (as "%*[^:]:%s" reads it); no scanf,
// which would take the whole scanning engine of the C library into data.cgi.
static int word_after_colon(const char *line, char *word, size_t word_size) {
  // Only the first ":" separates: "A:B: x" gives "B:", and "KEY: ab cd" gives "ab".
  const char *colon = strchr(line, ':');
  if (!colon || colon == line) return 0;
  const char *start = colon + 1;
  while (is_ascii_blank(*start)) ++start;
  size_t length = 0;
  while (start[length] && !is_ascii_blank(start[length])) ++length;
  if (length == 0) return 0;
  if (length > word_size - 1) length = word_size - 1;
  memcpy(word, start, length);
  word[length] = '\0';
  return 1;
}

void read_env_info_value_from(FILE *file, const char *key, char *value, int value_size,
                              int line_max) {
  if (value_size > 0) value[0] = '\0';
  char line[512];
  // fgets gets line_max + 1 as its size, so 511 is the most that fits the buffer. A longer line
  // arrives in pieces, each searched as a line of its own.
  if (line_max > (int)sizeof line - 1) line_max = (int)sizeof line - 1;
  char word[512];
  while (fgets(line, line_max + 1, file)) {
    strip_newline(line);
    // The key matches anywhere in the line, even inside a longer key or a value.
    if (!strstr(line, key)) continue;
    // A later match overwrites an earlier one, but a matching line without a word leaves the value
    // as it was. snprintf cuts to the field: 8 characters for series_magic.
    if (word_after_colon(line, word, sizeof word) && value_size > 0)
      snprintf(value, (size_t)value_size, "%s", word);
  }
}

int read_env_info_value(const char *key, char *value, int value_size, int line_max) {
  // Emptied before the open, so a failed open also leaves "" behind.
  if (value_size > 0) value[0] = '\0';
  FILE *file = open_device_file_for_reading(ENV_INFO_PATH);
  if (!file) return -1;
  read_env_info_value_from(file, key, value, value_size, line_max);
  fclose(file);
  return 0;
}

int read_env_info(env_info *info) {
  // On -1 the other two fields are left untouched.
  if (read_env_info_value("SERIES_MAGIC", info->series_magic, sizeof info->series_magic,
                          ENV_INFO_LINE_MAX) != 0) {
    return -1;
  }
  read_env_info_value("SERIES_NAME", info->series_name, sizeof info->series_name,
                      ENV_INFO_LINE_MAX);
  read_env_info_value("MAGIC_NUMBER", info->magic_number, sizeof info->magic_number,
                      ENV_INFO_LINE_MAX);
  return 0;
}
