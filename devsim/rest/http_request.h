// One HTTP/1.x request read from what a connection has sent so far, with
// bounds: the head (request line and headers) at most kHeadSize bytes, the
// body (Content-Length only) at most kBodySize. The reader keeps no state:
// it is asked again with everything received whenever more arrives.
#pragma once

#include <stddef.h>

#include "out_buffer.h"

enum { kHeadSize = 8192, kBodySize = 65536, kMethodSize = 16, kPathSize = 512 };

enum HttpParse {
  HTTP_INCOMPLETE,  // not all of the request is there yet
  HTTP_OK,
  HTTP_BAD,       // not a request we can read: 400
  HTTP_TOO_LARGE  // the body would be longer than kBodySize: 413
};

struct HttpRequest {
  char method[kMethodSize];  // terminated
  char path[kPathSize];      // terminated, without the query
  const char *body;          // body_size bytes inside the data read, not terminated
  size_t body_size;
};

// Reads the request from the size bytes of data received so far. On
// HTTP_OK, request->body points into data.
HttpParse httpParseRequest(const char *data, size_t size, HttpRequest *request);

// The head of an answer that carries size bytes of body and closes the
// connection after it.
void httpAnswerHead(OutBuffer *out, int status, const char *content_type, size_t size);
