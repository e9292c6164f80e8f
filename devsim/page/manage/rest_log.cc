/*
 * Builds an HTTP request by hand in fixed stack buffers, sends it over a fresh TCP socket and
 * judges the status line that comes back. rest_log escapes both texts with json_text first, and
 * formats the body before the head, because the head states the body's length. No state is kept
 * between calls.
 */
#include "rest_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

static const char REST_ADDRESS[] = "127.0.0.1";
enum { REST_PORT = 8000, REST_SECONDS = 2, BODY_LIMIT = 1024 };

// The inside of a JSON string into out (size bytes, always terminated);
// what does not fit is left off whole characters.
static void json_text(const char *text, char *out, size_t size) {
  size_t n = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    char piece[8];
    if (*p == '"' || *p == '\\') snprintf(piece, sizeof piece, "\\%c", *p);
    else if (*p < 0x20 || *p == 0x7f) snprintf(piece, sizeof piece, "\\u%04x", *p);
    else snprintf(piece, sizeof piece, "%c", *p);
    size_t len = strlen(piece);
    // A piece goes in whole or not at all, so no escape is cut in half, and one byte stays free
    // for the NUL. With size 64 and n at 62 a plain character still fits (62 + 1 + 1 = 64), while
    // an escaped quote (65) ends the copy.
    if (n + len + 1 > size) break;
    memcpy(out + n, piece, len);
    n += len;
  }
  out[n] = '\0';
}

static int send_all(int fd, const char *data, size_t length) {
  while (length > 0) {
    // send may take only part of the data, so the loop goes on from where it stopped. With
    // MSG_NOSIGNAL a connection closed by the service gives an error here; a SIGPIPE would by
    // default end the process.
    ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return -1;
    data += sent;
    length -= (size_t)sent;
  }
  return 0;
}

int rest_log(int priority, const char *text, const char *type) {
  char log_text[512], type_text[64], body[BODY_LIMIT], head[256];
  json_text(text, log_text, sizeof log_text);
  json_text(type, type_text, sizeof type_text);
  int body_length = snprintf(body, sizeof body, "{\"Priority\": %d,\"Log\":\"%s\",\"Type\":\"%s\"}", priority,
                             log_text, type_text);
  if (body_length < 0 || body_length >= (int)sizeof body) return -1;
  int head_length = snprintf(head, sizeof head,
                             "POST /api/system/settings/log HTTP/1.0\r\nHost: %s:%d\r\n"
                             "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n",
                             REST_ADDRESS, REST_PORT, body_length);
  if (head_length < 0 || head_length >= (int)sizeof head) return -1;

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int result = -1;
  // The bounds apply to connect, each send and each receive.
  struct timeval bound = {REST_SECONDS, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(REST_PORT);
  inet_pton(AF_INET, REST_ADDRESS, &to.sin_addr);
  if (connect(fd, (struct sockaddr *)&to, sizeof to) == 0 && send_all(fd, head, (size_t)head_length) == 0 &&
      send_all(fd, body, (size_t)body_length) == 0) {
    // "HTTP/1.x 2" is enough of the answer; the rest is read to its end (a
    // few kilobytes at most), so that the service's write is not cut off.
    char answer[16], rest[512];
    size_t got = 0;
    for (int pieces = 0; pieces < 16; ++pieces) {
      int head = got < sizeof answer - 1;
      ssize_t n = head ? recv(fd, answer + got, sizeof answer - 1 - got, 0) : recv(fd, rest, sizeof rest, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (head) got += (size_t)n;
    }
    answer[got] = '\0';
    // In "HTTP/1.1 200" index 9 is the first digit of the status, so at least ten bytes must have
    // come; a shorter answer counts as a failure.
    if (got >= 10 && strncmp(answer, "HTTP/1.", 7) == 0 && answer[9] == '2') result = 0;
  }
  close(fd);
  return result;
}
