#include "http_request.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Reads what is there into buf (up to size), waiting until the deadline.
// Returns the count, 0 at the end of the stream, -1 on error or time-out.
ssize_t readSome(int fd, char *buf, size_t size, long long deadline) {
  for (;;) {
    long long left = deadline - nowMs();
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, (int)left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    ssize_t n = read(fd, buf, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n;
  }
}

// The value of header name in the head's lines, or null.
const char *headerValue(char *head, const char *name) {
  size_t len = strlen(name);
  for (char *line = strstr(head, "\r\n"); line; line = strstr(line, "\r\n")) {
    line += 2;
    if (strncasecmp(line, name, len) == 0 && line[len] == ':') {
      const char *v = line + len + 1;
      while (*v == ' ' || *v == '\t') v++;
      return v;
    }
  }
  return nullptr;
}

}  // namespace

ReadResult httpReadRequest(int fd, int timeout_ms, HttpRequest *request) {
  long long deadline = nowMs() + timeout_ms;
  char head[kHeadSize + 1];
  size_t got = 0;
  char *end = nullptr;
  while (!end) {
    if (got == kHeadSize) return READ_BAD;
    ssize_t n = readSome(fd, head + got, kHeadSize - got, deadline);
    if (n <= 0) return got ? READ_BAD : READ_CLOSED;
    got += (size_t)n;
    head[got] = '\0';
    if (memchr(head, '\0', got)) return READ_BAD;
    end = strstr(head, "\r\n\r\n");
  }
  size_t head_size = (size_t)(end - head) + 4;
  end[2] = '\0';  // the head's lines, each ending in CRLF

  // Request line: METHOD SP TARGET SP VERSION
  char *sp1 = strchr(head, ' ');
  char *sp2 = sp1 ? strchr(sp1 + 1, ' ') : nullptr;
  if (!sp1 || !sp2 || (size_t)(sp1 - head) >= kMethodSize || (size_t)(sp2 - sp1 - 1) >= kPathSize)
    return READ_BAD;
  memcpy(request->method, head, (size_t)(sp1 - head));
  request->method[sp1 - head] = '\0';
  size_t path_len = (size_t)(sp2 - sp1 - 1);
  memcpy(request->path, sp1 + 1, path_len);
  request->path[path_len] = '\0';
  char *query = strchr(request->path, '?');
  if (query) *query = '\0';

  size_t length = 0;
  const char *cl = headerValue(head, "Content-Length");
  if (cl) {
    char *stop = nullptr;
    errno = 0;
    unsigned long long v = strtoull(cl, &stop, 10);
    if (errno || stop == cl || (*stop != '\r' && *stop != ' ')) return READ_BAD;
    if (v > kBodySize) return READ_TOO_LARGE;
    length = (size_t)v;
  } else if (headerValue(head, "Transfer-Encoding")) {
    return READ_BAD;  // chunked bodies are not taken
  }
  // What came with the head belongs to the body.
  size_t extra = got - head_size;
  if (extra > length) extra = length;
  memcpy(request->body, head + head_size, extra);
  request->body_size = extra;
  while (request->body_size < length) {
    ssize_t n = readSome(fd, request->body + request->body_size, length - request->body_size, deadline);
    if (n <= 0) return READ_CLOSED;
    request->body_size += (size_t)n;
  }
  request->body[request->body_size] = '\0';
  return READ_OK;
}

namespace {

const char *reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Internal Server Error";
  }
}

bool writeAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= (size_t)n;
  }
  return true;
}

}  // namespace

void httpSendAnswer(int fd, int status, const char *content_type, const char *body, size_t size) {
  char head[256];
  int n = snprintf(head, sizeof head,
                   "HTTP/1.1 %d %s\r\nServer: switch-rest\r\nContent-Type: %s\r\n"
                   "Content-Length: %zu\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
                   status, reasonOf(status), content_type, size);
  if (n < 0 || (size_t)n >= sizeof head) return;
  if (writeAll(fd, head, (size_t)n)) writeAll(fd, body, size);
}
