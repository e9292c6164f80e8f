// One HTTP/1.x request read from a connection, with bounds: the head (request
// line and headers) at most kHeadSize bytes, the body (Content-Length only) at
// most kBodySize, and the whole read within a deadline.
#pragma once

#include <stddef.h>

enum { kHeadSize = 8192, kBodySize = 65536, kMethodSize = 16, kPathSize = 512 };

enum ReadResult {
  READ_OK,
  READ_CLOSED,    // the client sent nothing, or left before the end
  READ_BAD,       // not a request we can read: 400
  READ_TOO_LARGE  // the body is longer than kBodySize: 413
};

struct HttpRequest {
  char method[kMethodSize];  // terminated
  char path[kPathSize];      // terminated, without the query
  char body[kBodySize + 1];  // body_size bytes, terminated
  size_t body_size;
};

// Reads one request from fd, waiting at most timeout_ms in all.
ReadResult httpReadRequest(int fd, int timeout_ms, HttpRequest *request);

// Sends a whole answer (status, content type, body) and nothing more: the
// connection closes after it.
void httpSendAnswer(int fd, int status, const char *content_type, const char *body, size_t size);
