// CONTENT_TYPE and CONTENT_LENGTH as the server passes them, captured from
// the environment: the boundary must lie inside the content type buffer,
// terminated there. A multipart body (the rest of the input) is then parsed
// with that boundary, whatever its length. The input is the content type,
// a newline, the content length, a newline, then the body.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text((const char *)data, size);
  size_t type_end = text.find('\n');
  if (type_end == std::string::npos) return 0;
  size_t length_end = text.find('\n', type_end + 1);
  if (length_end == std::string::npos) return 0;
  // An environment text ends at its first NUL.
  std::string type = text.substr(0, type_end).c_str();
  std::string length = text.substr(type_end + 1, length_end - type_end - 1).c_str();
  std::string body = text.substr(length_end + 1);
  setenv("CONTENT_TYPE", type.c_str(), 1);
  setenv("CONTENT_LENGTH", length.c_str(), 1);
  capture_cgi_env();

  const char *buffer = cgi_env.content_type_buffer;
  const char *boundary = cgi_env.multipart_boundary;
  size_t boundary_length = strlen(boundary);
  if (boundary_length > 0 &&
      (boundary < buffer || boundary + boundary_length >= buffer + CONTENT_TYPE_BUFFER_SIZE))
    abort();
  if (strlen(cgi_env.content_type) > type.size()) abort();

  if (boundary_length > 0 && !body.empty()) {
    FILE *input = fmemopen(&body[0], body.size(), "rb");
    if (input) {
      cgi_env.input = input;
      // No progress file is written for a body this small.
      cgi_env.upload_size = INT_MAX;
      parse_multipart_body();
      fclose(input);
      cgi_env.input = stdin;
    }
  }
  release_request_resources();
  return 0;
}
