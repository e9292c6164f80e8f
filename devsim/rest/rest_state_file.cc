/*
 * Turns a RestState into lines of text and back. Saving encodes each entry so that it stays on one
 * line, gathers the whole file in memory, writes it under a temporary name and renames it. Loading
 * fills a scratch state line by line and copies it over the caller's only once every line was
 * accepted. An unknown line fails the load, so writer and reader must change together.
 */
#include "rest_state_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "out_buffer.h"

namespace {

// Longest line read back: an entry's two texts, each at most three bytes
// per byte when encoded, and its numbers.
enum { kLineSize = 3 * (kLogTextSize + kLogKindSize) + 128, kPathMax = 512 };

// text with '%' and control bytes (and blanks when blanks_too) as %XX.
void outEncoded(OutBuffer *out, const char *text, bool blanks_too) {
  for (const char *p = text; *p; p++) {
    // Unsigned, so that bytes from 0x80 up pass through unchanged instead of comparing below 0x20
    // where char is signed. Encoding '%' itself keeps decoding unambiguous: "5%" becomes "5%25".
    unsigned char ch = (unsigned char)*p;
    if (ch == '%' || ch < 0x20 || ch == 0x7f || (blanks_too && ch == ' ')) {
      outFormat(out, "%%%02X", ch);
    } else {
      outBytes(out, p, 1);
    }
  }
}

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// Decodes [from, end) into out (size bytes, always terminated; a longer text
// is cut, as the service cuts a long entry).
void decodeInto(const char *from, const char *end, char *out, size_t size) {
  size_t n = 0;
  for (const char *p = from; p < end && n + 1 < size; p++) {
    // The length test keeps p[1] and p[2] before end. "%41" gives 4 * 16 + 1 = 65, 'A'; a '%'
    // without two hex digits after it is kept as it stands.
    if (*p == '%' && end - p >= 3 && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
      out[n++] = (char)(hexValue(p[1]) * 16 + hexValue(p[2]));
      p += 2;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
}

// One "log TIME PRIORITY KIND TEXT" line (without "log ") into the log.
bool loadLogLine(RestState *state, const char *line) {
  char *end = nullptr;
  // strtoll tells overflow only through errno, which must be zero beforehand; it is still zero for
  // the second number, as the first test returns otherwise.
  errno = 0;
  long long when = strtoll(line, &end, 10);
  if (errno || end == line || *end != ' ') return false;
  const char *p = end + 1;
  long long priority = strtoll(p, &end, 10);
  if (errno || end == p || *end != ' ') return false;
  const char *kind = end + 1;
  const char *kind_end = strchr(kind, ' ');
  if (!kind_end) return false;
  char kind_text[kLogKindSize];
  char text[kLogTextSize];
  decodeInto(kind, kind_end, kind_text, sizeof kind_text);
  decodeInto(kind_end + 1, kind_end + 1 + strlen(kind_end + 1), text, sizeof text);
  restAddLog(state, priority, text, kind_text);
  // The newest entry sits log_count - 1 places after log_first, wrapping at kLogKeep; its time is
  // set back to the one in the file.
  state->log[(state->log_first + state->log_count - 1) % kLogKeep].time = when;
  return true;
}

}  // namespace

bool restStateLoad(RestState *state, const char *path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  FILE *in = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
  if (!in) {
    close(fd);
    return false;
  }
  static RestState loaded;  // large; replaces state only when the file was ours
  restStateInit(&loaded);
  static char line[kLineSize];
  bool ok = fgets(line, sizeof line, in) && strcmp(line, "rest-state 1\n") == 0;
  while (ok && fgets(line, sizeof line, in)) {
    size_t n = strlen(line);
    if (n == 0 || line[n - 1] != '\n') {
      ok = false;  // a line longer than any this program writes
      break;
    }
    line[n - 1] = '\0';
    if (strncmp(line, "ports ", 6) == 0 && strlen(line + 6) == kPortCount) {
      for (int i = 0; i < kPortCount; i++) loaded.port_on[i + 1] = line[6 + i] == '1';
    } else if (strncmp(line, "reboots ", 8) == 0) {
      loaded.reboots = strtoll(line + 8, nullptr, 10);
    } else if (strncmp(line, "log ", 4) == 0) {
      ok = loadLogLine(&loaded, line + 4);
    } else {
      ok = false;
    }
  }
  fclose(in);
  if (ok) *state = loaded;
  return ok;
}

bool restStateSave(const RestState *state, const char *path) {
  char temporary[kPathMax];
  // The result leaves out the terminator: a path of 507 bytes gives 511 and fits, one of 508 gives
  // 512 and is refused.
  if (snprintf(temporary, sizeof temporary, "%s.tmp", path) >= (int)sizeof temporary) return false;
  OutBuffer out;
  outInit(&out, (size_t)kLogKeep * kLineSize + 1024);
  outText(&out, "rest-state 1\nports ");
  for (int n = 1; n <= kPortCount; n++) outBytes(&out, state->port_on[n] ? "1" : "0", 1);
  outFormat(&out, "\nreboots %lld\n", state->reboots);
  for (int i = 0; i < state->log_count; i++) {
    const LogEntry *e = restLogEntry(state, i);
    outFormat(&out, "log %lld %lld ", e->time, e->priority);
    outEncoded(&out, e->kind, true);
    outBytes(&out, " ", 1);
    outEncoded(&out, e->text, false);
    outBytes(&out, "\n", 1);
  }
  bool ok = !out.cut;
  int fd = ok ? open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600) : -1;
  if (fd < 0) ok = false;
  for (size_t done = 0; ok && done < out.size;) {
    ssize_t n = write(fd, out.data + done, out.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += (size_t)n;
  }
  // close can report a late write error, so it comes before the rename that replaces the old file.
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok && rename(temporary, path) != 0) ok = false;
  // fd is already closed and serves only as a flag: this call opened the temporary file. After a
  // failed open nothing is removed.
  if (!ok && fd >= 0) unlink(temporary);
  outFree(&out);
  return ok;
}
