#include "request/decimal_text.h"

int format_decimal(int value, char *text) {
  // Worked on the magnitude as unsigned, so the most negative int has one.
  unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
  char digits[DECIMAL_TEXT_SIZE];
  int count = 0;
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
  return length;
}

void write_decimal(FILE *out, int value) {
  char text[DECIMAL_TEXT_SIZE];
  fwrite(text, 1, (size_t)format_decimal(value, text), out);
}
