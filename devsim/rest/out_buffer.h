// A growing output text with a hard cap: appends past the cap are dropped
// and mark the buffer as cut, which its user turns into an error answer.
#pragma once

#include <stddef.h>

struct OutBuffer {
  char *data;
  size_t size;
  size_t capacity;
  size_t cap;  // never grows beyond this
  bool cut;
};

void outInit(OutBuffer *out, size_t cap);
void outFree(OutBuffer *out);
void outBytes(OutBuffer *out, const char *data, size_t size);
void outText(OutBuffer *out, const char *text);
void outFormat(OutBuffer *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// text as a JSON string, quotes included: quote, backslash and control
// characters escaped (\u00XX), a byte that begins no UTF-8 character as
// \ufffd, other characters as they are; the result is always valid UTF-8.
void outJsonText(OutBuffer *out, const char *text, size_t size);
// text for an HTML page: & < > " escaped, a byte that begins no UTF-8
// character replaced by U+FFFD.
void outHtmlText(OutBuffer *out, const char *text);
