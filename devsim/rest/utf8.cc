/*
 * Checks and counts UTF-8 by byte pattern: the first byte gives a character's length, and
 * continuation bytes have the form 10xxxxxx.
 */
#include "utf8.h"

size_t utf8CharLength(const char *p, size_t left) {
  if (left == 0) return 0;
  const unsigned char *s = (const unsigned char *)p;
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // left is compared first, so s[1] is read only when it is there; the loop starts at 2 because
  // this byte has its own range.
  if (left < length || s[1] < low || s[1] > high) return 0;
  for (size_t i = 2; i < length; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

size_t utf8Count(const char *text) {
  size_t count = 0;
  for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
    // The bytes E2 82 AC count once, at E2.
    if ((*s & 0xC0) != 0x80) count++;
  }
  return count;
}
