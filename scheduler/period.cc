#include "period.h"

// Reads digits of the given base up to ':' or the end; -1 when there are
// none, another character stands in the way, or there are too many.
static int readField(const char **text, int base, int maxDigits, uint32_t *value) {
  const char *p = *text;
  uint32_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    if (digits == maxDigits) return -1;
    v = v * base + d;
  }
  if (digits == 0 || (*p != ':' && *p != '\0')) return -1;
  *value = v;
  *text = p;
  return 0;
}

int parsePeriod(const char *text, Period *period) {
  uint32_t fields[5];
  const char *p = text;
  for (int i = 0; i < 5; ++i) {
    if (readField(&p, i == 4 ? 16 : 10, i == 4 ? 8 : 4, &fields[i]) != 0) return -1;
    if (*p != (i == 4 ? '\0' : ':')) return -1;
    if (*p) ++p;
  }
  period->tmp_min = static_cast<int>(fields[0]);
  period->tmp_hour = static_cast<int>(fields[1]);
  period->tmp_day = static_cast<int>(fields[2]);
  period->time_state = static_cast<int>(fields[3]);
  period->tmp_bits = fields[4];
  if (period->tmp_min > 59 || period->tmp_hour > 23) return -1;
  if (period->time_state == PERIOD_MONTHLY && (period->tmp_day < 1 || period->tmp_day > 31)) return -1;
  return 0;
}
