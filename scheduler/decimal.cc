/*
 * Parses into a long long, which strtoll saturates, so even overlong numbers end up clamped.
 */
#include "decimal.h"

#include <stdlib.h>

int32_t decimalValue(const char *text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
