// The JSON reader of the REST service stand-in on any bytes: no fault, and
// every text it keeps is valid UTF-8 and terminated within the text area.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "json_value.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static JsonDoc doc;
  if (!jsonParse((const char *)data, size, &doc)) return 0;
  for (int i = 0; i < doc.count; i++) {
    const JsonNode &n = doc.nodes[i];
    int offsets[2] = {n.kind == JSON_STRING ? n.text : -1, n.key};
    for (int offset : offsets) {
      if (offset < 0) continue;
      if (offset >= doc.text_used) abort();
      const char *text = doc.text + offset;
      const char *end = (const char *)memchr(text, '\0', (size_t)(doc.text_used - offset));
      if (!end) abort();
      for (const char *p = text; p < end;) {
        size_t length = utf8CharLength(p, (size_t)(end - p));
        if (length == 0) abort();
        p += length;
      }
    }
  }
  return 0;
}
