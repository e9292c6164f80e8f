#include "upload/upgrade_recover.h"

#include <cstdio>
#include <cstring>

#include "request/background_command.h"
#include "upload/run_command.h"

enum { RECOVER_LINE_MAX = 127, SERIES_NAME_SIZE = 36 };

static int is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first blank-delimited word after the first ":" of a line, when at least
// one character stands before that ":" (as "%*[^:]:%s" reads it); no scanf,
// which would take the whole scanning engine of the C library into data.cgi.
static int word_after_colon(const char *line, char *word, size_t word_size) {
  const char *colon = strchr(line, ':');
  if (!colon || colon == line) return 0;
  const char *start = colon + 1;
  while (is_blank(*start)) ++start;
  size_t length = 0;
  while (start[length] && !is_blank(start[length])) ++length;
  if (length == 0) return 0;
  if (length > word_size - 1) length = word_size - 1;
  memcpy(word, start, length);
  word[length] = '\0';
  return 1;
}

int read_env_info_value(const char *key, char *value, int value_size, int line_max) {
  if (value_size > 0) value[0] = '\0';
  FILE *file = fopen(ENV_INFO_PATH, "r");
  if (!file) return -1;
  char line[512];
  if (line_max > (int)sizeof line - 1) line_max = (int)sizeof line - 1;
  char word[512];
  while (fgets(line, line_max + 1, file)) {
    strip_newline(line);
    if (!strstr(line, key)) continue;
    // The first blank-delimited word after the first ":" of the line.
    if (word_after_colon(line, word, sizeof word) && value_size > 0)
      snprintf(value, (size_t)value_size, "%s", word);
  }
  fclose(file);
  return 0;
}

static int starts_with(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The command's output is never read; it runs with /dev/null as its
// standard streams.
void request_upgrade_recover() {
  char series[SERIES_NAME_SIZE];
  read_env_info_value("SERIES_NAME", series, sizeof series, RECOVER_LINE_MAX);
  if (starts_with(series, "HDQ") || starts_with(series, "KORVAN") ||
      starts_with(series, "ZEP-RTL83xx-FIT"))
    run_background_command(UPGRADE_RECOVER_COMMAND);
}
