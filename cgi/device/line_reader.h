// Lines of small device files read straight from the descriptor, as fgets
// reads them from a stream. The status poll reads the markers, the progress
// file and the uploader's /proc status this way: a stdio stream would take
// the allocator and the stream machinery into every poll, and on the device
// every distinct piece of library code a fresh process runs costs start-up
// time.
#pragma once

enum { LINE_READER_BUFFER_SIZE = 256 };

struct line_reader {
  int fd;  // not owned: the caller closes it
  char buffer[LINE_READER_BUFFER_SIZE];
  int start, end;  // the bytes read ahead and not handed out yet
  int ended;       // the end of the file, or a read error, was met
  int failed;      // a read error was met
};

void start_line_reader(line_reader *reader, int fd);

// The next line as fgets(line, size, stream) gives it: at most size - 1
// bytes (size >= 2), up to and including a newline, terminated. 1 with a
// line; 0 at the end of the file with nothing read, or after a read error.
int read_line(line_reader *reader, char *line, int size);

// The first line of the file at path, opened as a device file (only a
// regular file, without blocking), into line of size bytes: 1 with a line;
// 0 when the file cannot be opened or holds no line.
int read_device_file_first_line(const char *path, char *line, int size);
