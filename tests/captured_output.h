// Output that code under test writes, captured as one string for a check.
// One helper for every unit test, whatever the code writes to:
//
//   std::string s = testlib::captured([](FILE *out) { write_cron_lines(out, &task); });
//       what a writer puts into the stream it is given (a memory stream);
//   std::string s = testlib::captured_stream(cgi_env.output, [] { emit_status(591, "x"); });
//       what code writes to the FILE * variable it uses: the variable points
//       at a memory stream during the call and is restored after it;
//   std::string s = testlib::captured_fd(STDOUT_FILENO, [] { print_header(&h); });
//       what reaches a descriptor during the call: stdio output (flushed
//       before and after), perror, and programs started meanwhile;
//   std::string s = testlib::file_text(path);
//       what a file holds (a regular file; anything else is refused).
//
//   CHECK_TEXT(s, "Status: 591 x\r\n\r\n");
//       compares whole texts (embedded NULs included) and prints both, with
//       line ends and other control bytes made visible, when they differ.
//
// A capture that cannot be made counts as a failed check and gives "".
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testlib.h"

namespace testlib {

inline void capture_failed(const char *what) {
  std::fprintf(stderr, "capture failed: %s\n", what);
  ++failures();
}

// The text a memory stream holds once closed; frees its buffer.
inline std::string memory_stream_text(FILE *out, char **buffer, size_t *size) {
  std::string text;
  if (std::fclose(out) != 0) capture_failed("closing the memory stream");
  if (*buffer) text.assign(*buffer, *size);
  std::free(*buffer);
  return text;
}

template <typename Writer>
std::string captured(Writer write) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  if (!out) {
    capture_failed("open_memstream");
    return std::string();
  }
  write(out);
  return memory_stream_text(out, &buffer, &size);
}

template <typename Call>
std::string captured_stream(FILE *&stream, Call call) {
  return captured([&](FILE *out) {
    FILE *saved = stream;
    stream = out;
    call();
    stream = saved;
  });
}

// Reads a descriptor from its current offset to its end.
inline std::string read_to_end(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n == 0) return text;
    if (n < 0) {
      capture_failed("read");
      return text;
    }
    text.append(block, (size_t)n);
  }
}

template <typename Call>
std::string captured_fd(int fd, Call call) {
  std::fflush(nullptr);
  FILE *spool = std::tmpfile();
  int saved = spool ? dup(fd) : -1;
  if (saved < 0 || dup2(fileno(spool), fd) < 0) {
    capture_failed("redirecting the descriptor");
    if (saved >= 0) close(saved);
    if (spool) std::fclose(spool);
    return std::string();
  }
  call();
  std::fflush(nullptr);
  if (dup2(saved, fd) < 0) capture_failed("restoring the descriptor");
  close(saved);
  std::string text;
  if (lseek(fileno(spool), 0, SEEK_SET) == 0)
    text = read_to_end(fileno(spool));
  else
    capture_failed("rewinding the spool file");
  std::fclose(spool);
  return text;
}

// Opened without blocking, so that a FIFO in the path's place cannot hold
// the test; only a regular file is read.
inline std::string file_text(const char *path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    capture_failed(path);
    return std::string();
  }
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    text = read_to_end(fd);
  else
    capture_failed(path);
  close(fd);
  return text;
}

// A text as a C string literal would show it: \n, \r, \t, \\, \" and \xNN.
inline std::string visible(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    char escaped[8];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out += (char)c;
        }
    }
  }
  return out;
}

inline void check_text(const std::string &got, const std::string &want, const char *file,
                       int line, const char *expr) {
  if (got == want) return;
  std::fprintf(stderr, "%s:%d: CHECK_TEXT(%s):\n  got  \"%s\"\n  want \"%s\"\n", file, line,
               expr, visible(got).c_str(), visible(want).c_str());
  ++failures();
}

}  // namespace testlib

// got and want: std::string or C strings (a C string ends at its first NUL).
#define CHECK_TEXT(got, want) testlib::check_text((got), (want), __FILE__, __LINE__, #got)
