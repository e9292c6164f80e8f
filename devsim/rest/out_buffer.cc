/*
 * Collects output in one heap block that grows on demand. The text, format and escaping functions
 * all end in outBytes, which alone checks the cap and grows the block. The cut flag is sticky:
 * later appends do nothing until outInit or outFree clears it, so a caller can chain appends and
 * test it once at the end.
 */
#include "out_buffer.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "utf8.h"

void outInit(OutBuffer *out, size_t cap) {
  out->data = nullptr;
  out->size = 0;
  out->capacity = 0;
  out->cap = cap;
  out->cut = false;
}

void outFree(OutBuffer *out) {
  free(out->data);
  // The cap survives, so the buffer can be filled again at once.
  outInit(out, out->cap);
}

void outBytes(OutBuffer *out, const char *data, size_t size) {
  // Subtracting keeps the test free of overflow, because size never exceeds cap.
  if (out->cut || size > out->cap - out->size) {
    out->cut = true;
    return;
  }
  if (out->size + size > out->capacity) {
    size_t want = out->capacity ? out->capacity : 1024;
    while (want < out->size + size) want *= 2;
    // With cap 3000, capacity 1024 and 2500 bytes needed, want doubles to 4096 and is lowered to
    // 3000, which the check above proved sufficient.
    if (want > out->cap) want = out->cap;
    char *grown = (char *)realloc(out->data, want);
    if (!grown) {
      // After a failed realloc, data still owns the old block and outFree releases it.
      out->cut = true;
      return;
    }
    out->data = grown;
    out->capacity = want;
  }
  memcpy(out->data + out->size, data, size);
  out->size += size;
}

void outText(OutBuffer *out, const char *text) { outBytes(out, text, strlen(text)); }

void outFormat(OutBuffer *out, const char *format, ...) {
  char piece[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(piece, sizeof piece, format, ap);
  va_end(ap);
  // A piece over 511 bytes is dropped whole, not shortened.
  if (n < 0 || (size_t)n >= sizeof piece) {
    out->cut = true;
    return;
  }
  outBytes(out, piece, (size_t)n);
}

void outJsonText(OutBuffer *out, const char *text, size_t size) {
  outBytes(out, "\"", 1);
  for (size_t i = 0; i < size;) {
    unsigned char ch = (unsigned char)text[i];
    size_t length = utf8CharLength(text + i, size - i);
    if (ch == '"' || ch == '\\') {
      char esc[2] = {'\\', (char)ch};
      outBytes(out, esc, 2);
    } else if (ch < 0x20 || ch == 0x7f) {
      outFormat(out, "\\u%04x", ch);
    } else if (length == 0) {
      outText(out, "\\ufffd");
      // Skips just the bad byte, so decoding resumes at the next one.
      length = 1;
    } else {
      outBytes(out, text + i, length);
    }
    i += length ? length : 1;
  }
  outBytes(out, "\"", 1);
}

void outHtmlText(OutBuffer *out, const char *text) {
  size_t size = strlen(text);
  for (size_t i = 0; i < size;) {
    size_t length = utf8CharLength(text + i, size - i);
    switch (text[i]) {
      case '&': outText(out, "&amp;"); break;
      case '<': outText(out, "&lt;"); break;
      case '>': outText(out, "&gt;"); break;
      case '"': outText(out, "&quot;"); break;
      default:
        if (length == 0) {
          outText(out, "\xef\xbf\xbd");  // U+FFFD
        } else {
          outBytes(out, text + i, length);
        }
    }
    i += length ? length : 1;
  }
}
