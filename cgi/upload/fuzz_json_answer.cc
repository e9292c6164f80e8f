// Whatever bytes a file name or a module text holds, the answer's string
// must stay one valid JSON string: no raw control character, no bare quote
// or backslash, and valid UTF-8 throughout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "upload/json_answer.h"

namespace {

// Length of the valid UTF-8 sequence at p (within end), 0 if invalid.
size_t utf8_length(const unsigned char *p, const unsigned char *end) {
  unsigned c = p[0];
  size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
             : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || (size_t)(end - p) < n) return 0;
  unsigned value = n == 1 ? c : c & (0x7f >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    value = value << 6 | (p[i] & 0x3f);
  }
  static const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[n] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return n;
}

void check_string_body(const unsigned char *p, const unsigned char *end) {
  while (p < end) {
    if (*p == '\\') {
      if (end - p < 2) abort();
      unsigned char e = p[1];
      if (e == 'u') {
        if (end - p < 6) abort();
        p += 6;
      } else if (e == '"' || e == '\\') {
        p += 2;
      } else {
        abort();
      }
      continue;
    }
    if (*p < 0x20 || *p == '"') abort();
    size_t n = utf8_length(p, end);
    if (n == 0) abort();
    p += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = (char *)malloc(size + 1);
  if (!text) return 0;
  memcpy(text, data, size);
  text[size] = '\0';
  char *out = nullptr;
  size_t out_size = 0;
  FILE *stream = open_memstream(&out, &out_size);
  if (stream) {
    write_json_string_body(stream, text);
    fclose(stream);
    check_string_body((const unsigned char *)out, (const unsigned char *)out + out_size);
  }
  free(out);
  free(text);
  return 0;
}
