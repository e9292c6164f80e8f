#include "mapped_file.h"
#include "tool_message.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int open_input_file(const char *path, mapped_file *m, int open_failure) {
  m->fd = -1;
  m->data = nullptr;
  m->size = 0;
  m->file_size = 0;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("open");
    return open_failure;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::perror("fstat");
    close(fd);
    return FILEOP_FAILED;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s is not a file\n", path);
    close(fd);
    return FILEOP_FAILED;
  }
  // Reads of a regular file never wait; the flag only mattered for the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m->fd = fd;
  m->file_size = (unsigned long long)st.st_size;
  return 0;
}

int map_opened_file(const char *path, mapped_file *m, map_use use) {
  if (m->file_size > (unsigned long long)SIZE_MAX) {
    tool_message("%s is too large\n", path);
    release_input_file(m);
    return FILEOP_FAILED;
  }
  size_t size = (size_t)m->file_size;
  // An empty file cannot be mapped; it is a valid empty payload all the same.
  if (size > 0) {
    // When every page is read, front to back, populating the mapping at once
    // spares a page fault for each 4 KiB.
    int flags = MAP_SHARED | (use == MAP_READ_ALL ? MAP_POPULATE : 0);
    void *p = mmap(nullptr, size, PROT_READ, flags, m->fd, 0);
    if (p == MAP_FAILED) {
      int err = errno;
      release_input_file(m);
      errno = err;
      std::perror("mmap");
      return FILEOP_FAILED;
    }
    m->data = static_cast<const unsigned char *>(p);
  }
  m->size = size;
  return 0;
}

int map_input_file(const char *path, mapped_file *m, int open_failure, map_use use) {
  int r = open_input_file(path, m, open_failure);
  if (r != 0) return r;
  return map_opened_file(path, m, use);
}

int release_input_file(mapped_file *m) {
  int result = 0;
  if (m->data && munmap(const_cast<unsigned char *>(m->data), m->size) != 0) {
    std::perror("munmap");
    result = FILEOP_FAILED;
  }
  m->data = nullptr;
  if (m->fd >= 0 && close(m->fd) != 0 && result == 0) {
    std::perror("close");
    result = FILEOP_FAILED;
  }
  m->fd = -1;
  m->size = 0;
  m->file_size = 0;
  return result;
}

size_t write_all(int fd, const void *buf, size_t len) {
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < len) {
    // Large writes go in pieces of 1 GiB at most, which every kernel takes.
    size_t chunk = len - done > (1u << 30) ? (1u << 30) : len - done;
    ssize_t n = write(fd, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += (size_t)n;
  }
  return done;
}

// A copy inside the kernel does not touch the pages of the mapping: on a
// virtual machine, the first touch of each mapped page is what costs most.
size_t copy_mapped_bytes(const mapped_file *m, size_t at, size_t len, int out_fd) {
  size_t done = 0;
  off_t from = (off_t)at;
  while (done < len) {
    ssize_t n = copy_file_range(m->fd, &from, out_fd, nullptr, len - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  // Nothing copied (no such call, or not between these files): write the
  // rest from the mapping, which also reports a real write failure.
  if (done < len) done += write_all(out_fd, m->data + at + done, len - done);
  return done;
}
