// Opening the device's files under /tmp, where anything may stand at a
// path: a FIFO or a device there must neither block the program nor be
// written to. Opens never wait, and only regular files are used.
#pragma once
#include <stdio.h>

enum {
  REGULAR_FILE_ABSENT = -1,  // it cannot be opened (absent, no access)
  REGULAR_FILE_REFUSED = -2  // something other than a regular file is there
};

// Opens path with flags (O_RDONLY or O_RDWR); the descriptor (close-on-exec,
// blocking from here on), REGULAR_FILE_ABSENT or REGULAR_FILE_REFUSED.
int openRegularFile(const char *path, int flags);

// Opens path for writing as "w" would: created with mode 0666 less the
// umask, or truncated. Null when it cannot be opened or is not a regular
// file (nothing is truncated then).
FILE *createRegularFile(const char *path);
