#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// Renames unless `to` exists. Where the kernel or the file system lacks the
// flag, a second name does the same (it cannot replace either), and the
// temporary name is then dropped.
int rename_no_replace(const char *from, const char *to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace

int output_create(output_file *f, const char *final_path) {
  f->fd = -1;
  f->temp_path[0] = '\0';
  const char *slash = std::strrchr(final_path, '/');
  int dir_len = slash ? (int)(slash - final_path + 1) : 0;
  int n = std::snprintf(f->temp_path, sizeof f->temp_path, "%.*s.%s.XXXXXX", dir_len, final_path,
                        final_path + dir_len);
  if (n < 0 || (size_t)n >= sizeof f->temp_path) {
    f->temp_path[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = mkostemp(f->temp_path, O_CLOEXEC);
  if (fd < 0) {
    f->temp_path[0] = '\0';
    return -1;
  }
  f->fd = fd;
  return 0;
}

void output_discard(output_file *f) {
  int err = errno;
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  if (f->temp_path[0]) unlink(f->temp_path);
  f->temp_path[0] = '\0';
  errno = err;
}

commit_result output_commit(output_file *f, const char *final_path, existing_rule rule) {
  // A full file system may only show when the file is closed.
  int closed = close(f->fd);
  f->fd = -1;
  if (closed != 0) {
    output_discard(f);
    return COMMIT_CLOSE_FAILED;
  }
  int placed = rule == KEEP_EXISTING ? rename_no_replace(f->temp_path, final_path)
                                     : rename(f->temp_path, final_path);
  if (placed != 0) {
    output_discard(f);
    return COMMIT_PLACE_FAILED;
  }
  f->temp_path[0] = '\0';
  return COMMIT_DONE;
}
