// Appends texts to a fixed buffer without ever writing past it. The text is
// NUL-terminated after every successful append; an append that would leave
// no room for the NUL fails and writes nothing.
#pragma once
#include <string.h>

#include "ztsystemexec.h"

struct text_builder {
  CHR1 *buf;
  UINT4 size;  // bytes of buf, the NUL included
  UINT4 len;   // characters so far
};

inline bool text_builder_start(text_builder *b, CHR1 *buf, UINT4 size) {
  b->buf = buf;
  b->size = size;
  b->len = 0;
  if (!buf || size == 0) return false;
  buf[0] = '\0';
  return true;
}

inline bool text_append_bytes(text_builder *b, const CHR1 *text, size_t n) {
  if (n >= b->size - b->len) return false;  // no room for the text and its NUL
  memcpy(b->buf + b->len, text, n);
  b->len += (UINT4)n;
  b->buf[b->len] = '\0';
  return true;
}

inline bool text_append(text_builder *b, const CHR1 *text) {
  return text_append_bytes(b, text, strlen(text));
}

inline bool text_append_char(text_builder *b, CHR1 c) {
  return text_append_bytes(b, &c, 1);
}
