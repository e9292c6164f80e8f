/*
 * Builds one JSON line in memory, escaping the client's method, path and body, then appends it to
 * the record file. A null path turns recording off, and failures are not reported to the caller.
 */
#include "request_record.h"

#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "out_buffer.h"

void recordRequest(const char *record_path, const HttpRequest *request, int status) {
  if (!record_path) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  OutBuffer line;
  outInit(&line, 4 * kBodySize + 1024);
  // The zero padding matters: 7 ms must read .007, not .7.
  outFormat(&line, "{\"time\": %lld.%03ld, \"method\": ", (long long)now.tv_sec, now.tv_nsec / 1000000);
  outJsonText(&line, request->method, strlen(request->method));
  outText(&line, ", \"path\": ");
  outJsonText(&line, request->path, strlen(request->path));
  outText(&line, ", \"body\": ");
  outJsonText(&line, request->body, request->body_size);
  outFormat(&line, ", \"status\": %d}\n", status);
  // A cut line would be broken JSON, so it is left out entirely.
  if (!line.cut) {
    int fd = open(record_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      ssize_t n = write(fd, line.data, line.size);
      (void)n;  // a record that cannot be written is only missing from the record
      close(fd);
    }
  }
  outFree(&line);
}
