#include "upload/upgrade_recover.h"

#include <cstdio>
#include <cstring>

#include "request/background_command.h"
#include "upload/run_command.h"

enum { RECOVER_LINE_MAX = 127, SERIES_NAME_SIZE = 36 };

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
    if (sscanf(line, "%*[^:]:%511s", word) == 1 && value_size > 0)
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
