#include "shell_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Forks /bin/sh -c command with the standard streams whose flag is set
// pointed at /dev/null, and waits for it.
int run_with_null_streams(const char *command, bool null_error) {
  if (!command) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    if (null_error) dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
    // Nor may the command keep data.cgi's other files (the upload's
    // temporary files) alive.
    if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0) {
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
    }
    execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_shell_command(const char *command) { return run_with_null_streams(command, false); }

int start_background_command(const char *command) {
  return run_with_null_streams(command, true);
}
