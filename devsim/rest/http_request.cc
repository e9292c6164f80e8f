#include "http_request.h"

#include <string.h>
#include <strings.h>

namespace {

// The end of the head ("\r\n\r\n" included) within data, or null.
const char *headEnd(const char *data, size_t size) {
  for (size_t i = 0; i + 4 <= size; i++) {
    if (memcmp(data + i, "\r\n\r\n", 4) == 0) return data + i + 4;
  }
  return nullptr;
}

// Copies the size bytes at text into out (cap bytes), terminated; false when
// they do not fit.
bool copyWord(char *out, size_t cap, const char *text, size_t size) {
  if (size == 0 || size >= cap) return false;
  memcpy(out, text, size);
  out[size] = '\0';
  return true;
}

enum LengthResult { LENGTH_NONE, LENGTH_OK, LENGTH_BAD, LENGTH_TOO_LARGE };

// The Content-Length of the header lines in [line, end), each ending in CRLF.
// A second Content-Length with another value, a length that is not a
// number, or any Transfer-Encoding (chunked bodies are not taken) is bad.
LengthResult contentLength(const char *line, const char *end, size_t *length) {
  LengthResult result = LENGTH_NONE;
  static const char kLength[] = "Content-Length:";
  static const char kEncoding[] = "Transfer-Encoding:";
  while (line < end) {
    const char *eol = (const char *)memchr(line, '\r', (size_t)(end - line));
    if (!eol) return LENGTH_BAD;
    size_t size = (size_t)(eol - line);
    if (size >= sizeof kEncoding - 1 && strncasecmp(line, kEncoding, sizeof kEncoding - 1) == 0) return LENGTH_BAD;
    if (size >= sizeof kLength - 1 && strncasecmp(line, kLength, sizeof kLength - 1) == 0) {
      const char *v = line + sizeof kLength - 1;
      while (v < eol && (*v == ' ' || *v == '\t')) v++;
      unsigned long long value = 0;
      const char *digits = v;
      while (v < eol && *v >= '0' && *v <= '9') {
        if (value > kBodySize) return LENGTH_TOO_LARGE;  // no overflow however many digits
        value = value * 10 + (unsigned)(*v++ - '0');
      }
      while (v < eol && (*v == ' ' || *v == '\t')) v++;
      if (v == digits || v != eol) return LENGTH_BAD;
      if (result != LENGTH_NONE && *length != value) return LENGTH_BAD;
      if (value > kBodySize) return LENGTH_TOO_LARGE;
      *length = (size_t)value;
      result = LENGTH_OK;
    }
    line = eol + 2;
  }
  return result;
}

}  // namespace

HttpParse httpParseRequest(const char *data, size_t size, HttpRequest *request) {
  const char *end = headEnd(data, size < (size_t)kHeadSize ? size : (size_t)kHeadSize);
  if (!end) return size >= kHeadSize ? HTTP_BAD : HTTP_INCOMPLETE;
  if (memchr(data, '\0', (size_t)(end - data))) return HTTP_BAD;

  // Request line: METHOD SP TARGET SP VERSION CRLF
  const char *eol = (const char *)memchr(data, '\r', (size_t)(end - data));
  const char *sp1 = (const char *)memchr(data, ' ', (size_t)(eol - data));
  const char *sp2 = sp1 ? (const char *)memchr(sp1 + 1, ' ', (size_t)(eol - sp1 - 1)) : nullptr;
  if (!sp2 || eol - sp2 - 1 < 8 || memcmp(sp2 + 1, "HTTP/1.", 7) != 0) return HTTP_BAD;
  const char *target = sp1 + 1;
  const char *query = (const char *)memchr(target, '?', (size_t)(sp2 - target));
  if (!copyWord(request->method, kMethodSize, data, (size_t)(sp1 - data)) ||
      !copyWord(request->path, kPathSize, target, (size_t)((query ? query : sp2) - target)))
    return HTTP_BAD;

  size_t length = 0;
  switch (contentLength(eol + 2, end - 2, &length)) {
    case LENGTH_BAD: return HTTP_BAD;
    case LENGTH_TOO_LARGE: return HTTP_TOO_LARGE;
    default: break;
  }
  size_t head_size = (size_t)(end - data);
  if (size - head_size < length) return HTTP_INCOMPLETE;
  request->body = end;
  request->body_size = length;
  return HTTP_OK;
}

namespace {

const char *reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

}  // namespace

void httpAnswerHead(OutBuffer *out, int status, const char *content_type, size_t size) {
  outFormat(out,
            "HTTP/1.1 %d %s\r\nServer: switch-rest\r\nContent-Type: %s\r\n"
            "Content-Length: %zu\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
            status, reasonOf(status), content_type, size);
}
