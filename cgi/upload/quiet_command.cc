#include "upload/quiet_command.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "device/device_paths.h"

// One system call where the kernel has it (the C library may lack the
// wrapper); otherwise each descriptor up to a sane bound.
void close_descriptors_from(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, (unsigned)first, ~0u, 0u) == 0) return;
#endif
  long max_fd = sysconf(_SC_OPEN_MAX);
  if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
  for (int fd = first; fd < max_fd; ++fd) close(fd);
}

// Like system(), but the shell's standard streams are /dev/null and it
// inherits no other descriptor: a script started with "&" must neither write
// into the JSON answer nor keep the web server waiting on the response pipe,
// and must not keep an uploaded temporary file alive.
int run_quiet_command(const char *command) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int null_fd = open(NULL_DEVICE_PATH, O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    } else {
      close(0);
      close(1);
      close(2);
    }
    close_descriptors_from(3);
    execl(SHELL_PATH, "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
