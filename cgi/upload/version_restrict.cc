#include "upload/version_restrict.h"

#include <cstdio>
#include <cstring>

#include "device/device_file.h"
#include "device/device_paths.h"
#include "request/cgi_env.h"
#include "upload/run_command.h"

namespace {

enum { MAX_PIECES = 3 };

// Splits text at "." (empty pieces skipped) and gives the numbers of the
// first max pieces; in each piece every character that is not a decimal
// digit is dropped first, so "V1" reads as 1 and "x" as 0. Gives the
// number of pieces found, at most max.
int version_pieces(const char *text, int *numbers, int max) {
  int count = 0;
  const char *p = text;
  while (count < max) {
    while (*p == '.') ++p;
    if (!*p) break;
    char digits[64];
    size_t kept = 0;
    for (; *p && *p != '.'; ++p) {
      if (*p >= '0' && *p <= '9' && kept < sizeof digits - 1) digits[kept++] = *p;
    }
    digits[kept] = '\0';
    numbers[count++] = text_to_int(digits);
  }
  return count;
}

}  // namespace

int version_is_restricted_by(const char *version, const char *path) {
  FILE *file = open_device_file_for_reading(path);
  if (!file) return 0;
  char line[64];
  bool have_line = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  if (!have_line) return 0;
  strip_newline(line);

  // The minimum keeps each piece as atoi reads it (only the version drops
  // its non-digits).
  int minimum[MAX_PIECES];
  int minimum_count = 0;
  for (char *piece = strtok(line, "."); piece && minimum_count < MAX_PIECES;
       piece = strtok(nullptr, ".")) {
    minimum[minimum_count++] = text_to_int(piece);
  }
  if (minimum_count == 0) return 0;

  char copy[64];
  snprintf(copy, sizeof copy, "%s", version ? version : "");
  int current[MAX_PIECES];
  int current_count = version_pieces(copy, current, MAX_PIECES);

  for (int j = 0; j < minimum_count && j < current_count; ++j) {
    if (current[j] > minimum[j]) return 0;
    if (current[j] < minimum[j]) return 1;
  }
  return 0;
}

int version_is_restricted(const char *version) {
  return version_is_restricted_by(version, FIRMWARE_RESTRICTED_PATH);
}
