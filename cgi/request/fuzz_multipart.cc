// The multipart parser, fed from the fuzz input with a fixed boundary and
// content length, and the uploaded-file access over what it made.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart.h"
#include "request/upload_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  capture_cgi_env();
  cgi_env.multipart_boundary = "AaB03x";
  // The first byte shortens or lengthens the declared length a little.
  cgi_env.content_length = (int)size - 1 + ((int)data[0] % 9 - 4);
  // No percentage change on inputs this small: the progress file is never written.
  cgi_env.upload_size = INT_MAX;
  FILE *input = fmemopen(const_cast<uint8_t *>(data + 1), size - 1 ? size - 1 : 1, "rb");
  if (!input) return 0;
  cgi_env.input = input;
  parse_multipart_body();
  fclose(input);
  cgi_env.input = stdin;

  for (form_entry *e = form_entries; e; e = e->next) {
    char text[64];
    int length;
    upload_get_file_name(e->name, text, sizeof text);
    upload_get_content_type(e->name, text, 1 + e->value_length % (int)sizeof text);
    upload_get_size(e->name, &length);
    upload_handle *handle = nullptr;
    if (upload_open(e->name, &handle) == FORM_OK) {
      while (upload_read(handle, text, sizeof text, &length) == FORM_OK) {
      }
      upload_close(handle);
    }
  }
  release_request_resources();
  return 0;
}
