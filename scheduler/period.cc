#include "period.h"

static int digitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one part of the given base, up to ':' or the end; -1 when it has no
// digits, another character stands in the way, or its value does not fit
// 32 bits. A hexadecimal part may start with "0x" or "0X", as C's strtoul
// reads it; signs and spaces are not taken.
static int readField(const char **text, int base, uint32_t *value) {
  const char *p = *text;
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2], 16) >= 0) p += 2;
  uint64_t v = 0;
  int digits = 0;
  for (int d; (d = digitValue(*p, base)) >= 0; ++p, ++digits) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > UINT32_MAX) return -1;
  }
  if (digits == 0 || (*p != ':' && *p != '\0')) return -1;
  *value = static_cast<uint32_t>(v);
  *text = p;
  return 0;
}

int parsePeriod(const char *text, Period *period) {
  uint32_t fields[5];
  const char *p = text;
  for (int i = 0; i < 5; ++i) {
    if (readField(&p, i == 4 ? 16 : 10, &fields[i]) != 0) return -1;
    if (*p != (i == 4 ? '\0' : ':')) return -1;
    if (*p) ++p;
  }
  // Range-checked before they become ints; the day counts for monthly
  // tasks only, and is merely kept small for the others.
  if (fields[0] > 59 || fields[1] > 23 || fields[2] > 9999 || fields[3] > 9999) return -1;
  period->tmp_min = static_cast<int>(fields[0]);
  period->tmp_hour = static_cast<int>(fields[1]);
  period->tmp_day = static_cast<int>(fields[2]);
  period->time_state = static_cast<int>(fields[3]);
  period->tmp_bits = fields[4];
  if (period->time_state == PERIOD_MONTHLY && (period->tmp_day < 1 || period->tmp_day > 31)) return -1;
  return 0;
}
