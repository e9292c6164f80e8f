/*
 * Checks the text of each task value by walking it from left to right, without changing it or
 * keeping any state. A check passes only when the walk ends exactly at the terminating NUL, so
 * trailing characters are refused. read_decimal and read_hex move the caller's pointer past the
 * digits, and the caller then tests the separator that must follow.
 */
#include "task_fields.h"

#include <cstring>

static int is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads 1 to max_digits decimal digits at *p into *value; moves *p past them.
static int read_decimal(const char **p, int max_digits, long *value) {
  int digits = 0;
  *value = 0;
  while (**p >= '0' && **p <= '9') {
    // The limit counts digits, not size, so "000" is refused where two are allowed. It also keeps
    // the value far from overflowing a long.
    if (++digits > max_digits) return -1;
    *value = *value * 10 + (**p - '0');
    ++*p;
  }
  return digits ? 0 : -1;
}

// Reads 1 to 8 hexadecimal digits at *p into *value; moves *p past them.
static int read_hex(const char **p, unsigned long *value) {
  int digits = 0;
  *value = 0;
  while (is_hex(**p)) {
    if (++digits > 8) return -1;
    *value = *value * 16 + (unsigned long)hex_value(**p);
    ++*p;
  }
  return digits ? 0 : -1;
}

const char *task_name_problem(const char *name) {
  size_t length = 0;
  for (const char *p = name; *p; ++p, ++length) {
    if (length >= TASK_NAME_LIMIT) return "The name is longer than 31 characters.";
    unsigned char c = (unsigned char)*p;
    if (c < 0x20 || c > 0x7e) return "The name may hold printable ASCII characters only.";
  }
  if (length == 0) return "The task needs a name.";
  if (name[0] == '-') return "The name must not begin with \"-\".";
  return nullptr;
}

const char *task_enable_problem(const char *enable) {
  if (strcmp(enable, "0") == 0 || strcmp(enable, "1") == 0) return nullptr;
  return "Enabled must be 0 or 1.";
}

const char *task_action_problem(const char *action) {
  if (action[0] >= '3' && action[0] <= '7' && action[1] == '\0') return nullptr;
  return "The action must be one of 3 to 7.";
}

const char *task_macs_problem(const char *macs) {
  static const char problem[] = "The MAC list must be addresses like 00:11:22:33:44:55, at most 50, joined by \",\".";
  if (*macs == '\0') return nullptr;
  int count = 0;
  const char *p = macs;
  for (;;) {
    // Fifty addresses take 50 * 17 + 49 = 899 characters. A list of 51 (917) still fits the
    // 1024-byte buffer of the request code, so this count is what refuses it.
    if (++count > 50) return problem;
    for (int group = 0; group < 6; ++group) {
      // p[1] is read only when p[0] is a digit, so a text that ends early is never read past its
      // NUL. A trailing "," fails here too, as no address follows it.
      if (!is_hex(p[0]) || !is_hex(p[1])) return problem;
      p += 2;
      if (group < 5) {
        if (*p != ':') return problem;
        ++p;
      }
    }
    if (*p == '\0') return nullptr;
    if (*p != ',') return problem;
    ++p;
  }
}

const char *task_ports_problem(const char *words) {
  static const char problem[] = "Port words must be two hexadecimal words, ports 1 to 52.";
  const char *p = words;
  unsigned long first, second;
  if (read_hex(&p, &first) != 0 || *p != ',') return problem;
  ++p;
  if (read_hex(&p, &second) != 0 || *p != '\0') return problem;
  // The first word's 32 bits need no check, since read_hex stops at 8 digits. The second has 20
  // usable bits: 32 + 20 = 52 ports.
  if (second > 0xfffffUL) return problem;
  return nullptr;
}

// Whether one of the months whose bits are set (bit 0 January) has the
// day; February has its 29th in leap years.
static int some_month_has_day(unsigned long months, long day) {
  static const long longest[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 0; m < 12; ++m)
    if (((months >> m) & 1UL) && day <= longest[m]) return 1;
  return 0;
}

const char *task_period_problem(const char *period) {
  static const char problem[] =
      "The time must be minute:hour:day:kind:bits (0-59, 0-23, 1-31, 1 weekly or 2 monthly, days or months chosen).";
  const char *p = period;
  long minute, hour, day, kind;
  unsigned long bits;
  if (read_decimal(&p, 2, &minute) != 0 || minute > 59 || *p++ != ':') return problem;
  if (read_decimal(&p, 2, &hour) != 0 || hour > 23 || *p++ != ':') return problem;
  if (read_decimal(&p, 2, &day) != 0 || day < 1 || day > 31 || *p++ != ':') return problem;
  if (read_decimal(&p, 1, &kind) != 0 || (kind != 1 && kind != 2) || *p++ != ':') return problem;
  if (read_hex(&p, &bits) != 0 || *p != '\0') return problem;
  // Seven bits for the days of the week, twelve for the months. Weekly bits of 80 fall outside 7f
  // and are refused.
  unsigned long all = kind == 1 ? 0x7fUL : 0xfffUL;
  if (bits == 0 || (bits & ~all) != 0) return problem;
  // One fitting month is enough. Day 31 with bits a (February and April, at most 29 and 30) is
  // refused; with bits b January is added and it passes.
  if (kind == 2 && !some_month_has_day(bits, day)) return "The day is in none of the chosen months: the task would never run.";
  return nullptr;
}
