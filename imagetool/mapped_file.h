// Input files are mapped whole and read-only instead of being read into
// memory: open, status query, regular-file check, mapping.
#pragma once
#include <cstddef>

enum {
  FILEOP_DONE = 1,        // file operations: done
  FILEOP_OPEN_FAILED = -2,
  FILEOP_FAILED = -5,     // any other failure
};

struct mapped_file {
  int fd;                      // -1 when nothing is open
  const unsigned char *data;   // null for an empty file: nothing is mapped
  size_t size;                 // bytes mapped
  unsigned long long file_size;  // the file's size, known before mapping
};

// What the caller does with a mapping: reads every byte (a checksum), so
// the pages are all brought in at once; or reads the header only and lets
// the kernel copy the rest file to file, so no page is touched in vain.
enum map_use { MAP_READ_ALL, MAP_READ_HEADER };

// Opens `path` for reading without blocking (a FIFO or a device would
// otherwise hold the open), queries it and refuses it unless it is a
// regular file. On failure prints the message as perror does ("open",
// "fstat") or "%s is not a file\n", leaves `m` empty and returns
// `open_failure` when the open failed, FILEOP_FAILED otherwise; 0 on
// success, with `m->fd` open and `m->file_size` set, nothing mapped yet.
int open_input_file(const char *path, mapped_file *m, int open_failure);

// Maps the file `open_input_file` opened. On failure closes it, prints the
// system error for "mmap" (or says that the file is too large for this
// machine to map) and returns FILEOP_FAILED, leaving `m` empty.
int map_opened_file(const char *path, mapped_file *m, map_use use);

// Both steps: opens, queries and maps `path`.
int map_input_file(const char *path, mapped_file *m, int open_failure, map_use use);

// Unmaps and closes. Returns 0, or FILEOP_FAILED after printing the system
// error for "munmap" or "close"; both releases are tried either way.
int release_input_file(mapped_file *m);

// Writes the `len` bytes of `m` from offset `at` to `out_fd`. The kernel
// copies them file to file where it can; otherwise (an older kernel, two
// file systems) they are written from the mapping. Returns the number of
// bytes written (less than `len` on failure).
size_t copy_mapped_bytes(const mapped_file *m, size_t at, size_t len, int out_fd);

// Writes all of `len` bytes, going on after partial writes and EINTR.
// Returns the number of bytes written (less than `len` on failure).
size_t write_all(int fd, const void *buf, size_t len);
