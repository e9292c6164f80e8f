#include "number_text.h"

#include <cctype>
#include <cstdlib>

uint32_t strtoul32(const char *text, int base) {
  const char *p = text;
  while (std::isspace((unsigned char)*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // A sign inside the digits would be taken again by strtoull; only digits
  // (and a 0x prefix) may follow here.
  if (!std::isxdigit((unsigned char)*p)) return 0;
  char *end = nullptr;
  unsigned long long value = std::strtoull(p, &end, base);
  if (end == p) return 0;
  if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  uint32_t v = (uint32_t)value;
  return negative ? (uint32_t)(0u - v) : v;
}
