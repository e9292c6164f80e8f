#include "json_escape.h"

// The length of the valid UTF-8 sequence that starts at text (its first
// byte 0x80 or above), or 0 when the bytes there are not one. The
// terminator stops a cut sequence, as it is no continuation byte.
static int utf8SequenceLength(const unsigned char *text) {
  unsigned char c = text[0];
  int length;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    if (c == 0xe0) low = 0xa0;   // overlong below
    if (c == 0xed) high = 0x9f;  // surrogates above
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    if (c == 0xf0) low = 0x90;   // overlong below
    if (c == 0xf4) high = 0x8f;  // beyond U+10FFFF above
  } else {
    return 0;
  }
  if (text[1] < low || text[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (text[i] < 0x80 || text[i] > 0xbf) return 0;
  }
  return length;
}

void writeJsonEscaped(FILE *out, const char *text) {
  const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
  while (*c) {
    if (*c == '"' || *c == '\\') {
      fputc('\\', out);
      fputc(*c++, out);
    } else if (*c < 0x20 || *c == 0x7f) {
      fprintf(out, "\\u%04x", *c++);
    } else if (*c < 0x80) {
      fputc(*c++, out);
    } else if (int length = utf8SequenceLength(c)) {
      fwrite(c, 1, static_cast<size_t>(length), out);
      c += length;
    } else {
      fprintf(out, "\\u%04x", *c++);
    }
  }
}
