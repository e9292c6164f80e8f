// Opening and writing the device's files. Any path under /tmp may hold
// something other than a regular file (a FIFO, a device node) that another
// process put there: a file of the device is opened without blocking and is
// taken only when it is a regular file.
#pragma once
#include <sys/types.h>

#include <cstdio>

// Opens path with flags plus O_NONBLOCK and O_CLOEXEC (mode when flags
// create it). The descriptor, or -1 when the path cannot be opened or is not
// a regular file (then it counts as absent; nothing is left open). A FIFO
// opened for writing without a reader fails at once.
int open_device_file(const char *path, int flags, mode_t mode = 0);

// A read stream on the regular file at path, or null as open_device_file
// gives -1.
FILE *open_device_file_for_reading(const char *path);

// Writes all count bytes of data to fd, again after an interrupted or short
// write. 0 when every byte was written, -1 when a write failed.
int write_all(int fd, const void *data, size_t count);
