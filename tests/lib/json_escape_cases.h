// For unit tests: the shared table of JSON string escaping cases,
// tests/lib/json_escape_cases.txt (its format is described at its top).
// The table is found through DEVICE_SRC, which the test environment sets
// to the source tree.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace json_escape_cases {

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes the input column into out (size bytes, terminated); false when
// an escape is malformed or the text does not fit.
inline bool decodeInput(const char *text, char *out, size_t size) {
  size_t used = 0;
  for (const char *p = text; *p; ++p) {
    char c = *p;
    if (c == '\\') {
      int high = p[1] == 'x' ? hexValue(p[2]) : -1;
      int low = high >= 0 ? hexValue(p[3]) : -1;
      if (low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      p += 3;
    }
    if (used + 1 >= size) return false;
    out[used++] = c;
  }
  out[used] = '\0';
  return true;
}

// Calls check(input, expected, lineNumber) for every case in the table.
// The number of cases, or -1 when the table cannot be opened or a line of
// it is malformed (reported on standard error).
template <typename Check>
int forEach(Check check) {
  const char *src = getenv("DEVICE_SRC");
  char path[512];
  snprintf(path, sizeof path, "%s/tests/lib/json_escape_cases.txt", src ? src : ".");
  FILE *table = fopen(path, "r");
  if (!table) {
    fprintf(stderr, "cannot open %s\n", path);
    return -1;
  }
  static char line[4096], input[4096];
  int cases = 0, number = 0;
  while (fgets(line, sizeof line, table)) {
    ++number;
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '\0' || line[0] == '#') continue;
    char *tab = strchr(line, '\t');
    if (!tab) {
      fprintf(stderr, "%s:%d: no tab\n", path, number);
      cases = -1;
      break;
    }
    *tab = '\0';
    if (!decodeInput(line, input, sizeof input)) {
      fprintf(stderr, "%s:%d: bad input column\n", path, number);
      cases = -1;
      break;
    }
    check(input, tab + 1, number);
    ++cases;
  }
  fclose(table);
  return cases;
}

}  // namespace json_escape_cases
