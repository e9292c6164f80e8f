// The HTTP request reader of the REST service stand-in on any bytes, read
// whole and in two parts as a connection would deliver them: no fault, the
// same result either way once all is there, and a body that lies inside
// what was read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = (const char *)data;
  HttpRequest whole;
  HttpParse result = httpParseRequest(text, size, &whole);
  if (result == HTTP_OK) {
    if (whole.body < text || whole.body_size > size || (size_t)(whole.body - text) > size - whole.body_size) abort();
    if (strlen(whole.method) >= kMethodSize || strlen(whole.path) >= kPathSize) abort();
  }
  // A first part never reads as a different request than the whole does.
  HttpRequest part;
  HttpParse first = httpParseRequest(text, size / 2, &part);
  if (first == HTTP_OK && (result != HTTP_OK || part.body_size != whole.body_size ||
                           strcmp(part.method, whole.method) != 0 || strcmp(part.path, whole.path) != 0))
    abort();
  return 0;
}
