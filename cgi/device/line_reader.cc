#include "device/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "device/device_file.h"

void start_line_reader(line_reader *reader, int fd) {
  reader->fd = fd;
  reader->start = reader->end = 0;
  reader->ended = reader->failed = 0;
}

// 1 when bytes are ready to be handed out, 0 at the end or after an error.
static int fill_buffer(line_reader *reader) {
  if (reader->start < reader->end) return 1;
  while (!reader->ended) {
    ssize_t got = read(reader->fd, reader->buffer, sizeof reader->buffer);
    if (got > 0) {
      reader->start = 0;
      reader->end = (int)got;
      return 1;
    }
    if (got < 0 && errno == EINTR) continue;
    reader->ended = 1;
    reader->failed = got < 0;
  }
  return 0;
}

int read_line(line_reader *reader, char *line, int size) {
  if (size < 2) return 0;
  int stored = 0;
  while (stored < size - 1 && fill_buffer(reader)) {
    char c = reader->buffer[reader->start++];
    line[stored++] = c;
    if (c == '\n') break;
  }
  line[stored] = '\0';
  // As fgets: what came before a read error is no line.
  return stored > 0 && !reader->failed;
}

int read_device_file_first_line(const char *path, char *line, int size) {
  int fd = open_device_file(path, O_RDONLY);
  if (fd < 0) return 0;
  line_reader reader;
  start_line_reader(&reader, fd);
  int has_line = read_line(&reader, line, size);
  close(fd);
  return has_line;
}
