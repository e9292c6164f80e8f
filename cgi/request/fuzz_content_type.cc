// CONTENT_TYPE and CONTENT_LENGTH as the server passes them, captured from
// the environment: the boundary must lie inside the content type buffer,
// terminated there. A multipart body (the rest of the input) is then parsed
// with that boundary, whatever its length, read from a descriptor as
// data.cgi reads its standard input, arriving in pieces. The input is one
// byte for the size of the pieces, the content type, a newline, the content
// length, a newline, then the body.
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart.h"

// The body sent as packets of piece bytes (at most MAX_PACKETS of them, so
// that the socket holds them all): each read takes at most one, as reads
// from a slow client end early. A stream on the receiving end, or null.
static FILE *body_stream(const std::string &body, size_t piece) {
  enum { MAX_PACKETS = 64 };
  if (body.size() > piece * MAX_PACKETS) piece = (body.size() + MAX_PACKETS - 1) / MAX_PACKETS;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return nullptr;
  for (size_t sent = 0; sent < body.size(); sent += piece) {
    size_t count = body.size() - sent < piece ? body.size() - sent : piece;
    if (write(ends[1], body.data() + sent, count) != (ssize_t)count) abort();
  }
  close(ends[1]);
  FILE *stream = fdopen(ends[0], "rb");
  if (!stream) close(ends[0]);
  return stream;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  size_t piece = 1 + data[0] * 4u;
  std::string text((const char *)data + 1, size - 1);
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
    FILE *input = body_stream(body, piece);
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
