// The process-execution core: runs one program directly (fork and execv, no
// shell) with an optional standard input and an optional capture of its
// output, and gives its exit code.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exec_pipe_io.h"
#include "ztsystemexec.h"

// The exit status of a program that could not be started: -1 as a status.
enum { EXEC_START_FAILED = 255 };

// A descriptor the child must place at 0, 1 or 2 may itself sit at one of
// them when the caller runs with standard descriptors closed; it is moved
// above them first so that placing one cannot overwrite another.
static int above_standard_fds(int fd) {
  if (fd < 0 || fd > 2) return fd;
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// In the new process: only async-signal-safe calls up to the execv. Every
// pipe end is close-on-exec, so only the placed descriptors reach the
// program.
[[noreturn]] static void run_program(int input_fd, int output_fd,
                                     const CHR1 *pu1Path,
                                     CHR1 *const *papu1Argv) {
  if (output_fd < 0) output_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (output_fd < 0) _exit(EXEC_START_FAILED);
  input_fd = above_standard_fds(input_fd);
  output_fd = above_standard_fds(output_fd);
  if (output_fd < 0) _exit(EXEC_START_FAILED);
  if (input_fd >= 0 && dup2(input_fd, STDIN_FILENO) < 0) _exit(EXEC_START_FAILED);
  if (dup2(output_fd, STDOUT_FILENO) < 0 || dup2(output_fd, STDERR_FILENO) < 0)
    _exit(EXEC_START_FAILED);
  execv(pu1Path, papu1Argv);
  _exit(EXEC_START_FAILED);
}

static void close_pair(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
}

INT4 Zt_System_Exec_Process_Proto(const CHR1 *pu1Input, UINT4 u4OutputLen,
                                  CHR1 *pu1Output, const CHR1 *pu1Path,
                                  CHR1 *const *papu1Argv) {
  if (!pu1Path || !papu1Argv) return -1;
  if (access(pu1Path, X_OK) != 0) return -1;

  // The output is gathered aside and delivered only after a normal end, so
  // that a program ended by a signal leaves the caller's buffer as it was.
  CHR1 *kept = nullptr;
  if (pu1Output && u4OutputLen > 0) {
    kept = (CHR1 *)malloc(u4OutputLen);
    if (!kept) return -1;
  }

  int i4PipefdP[2] = {-1, -1};  // towards the program's standard input
  int i4PipefdC[2] = {-1, -1};  // from its standard output and error
  if (pipe2(i4PipefdP, O_CLOEXEC) != 0 || pipe2(i4PipefdC, O_CLOEXEC) != 0) {
    close_pair(i4PipefdP);
    close_pair(i4PipefdC);
    free(kept);
    return -1;
  }

  pid_t pid = fork();
  if (pid == 0)
    run_program(pu1Input ? i4PipefdP[0] : -1, pu1Output ? i4PipefdC[1] : -1,
                pu1Path, papu1Argv);
  close(i4PipefdP[0]);
  close(i4PipefdC[1]);
  if (pid < 0) {
    close(i4PipefdP[1]);
    close(i4PipefdC[0]);
    free(kept);
    return -1;
  }

  if (pu1Input) exec_deliver_input(i4PipefdP[1], pu1Input, strlen(pu1Input));
  close(i4PipefdP[1]);
  // The output is read before the wait, so a program that writes more than
  // a pipe holds never blocks on it.
  if (pu1Output) exec_collect_output(i4PipefdC[0], kept, u4OutputLen);
  close(i4PipefdC[0]);

  int status = 0;
  pid_t ended;
  do {
    ended = waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);

  INT4 i4Ret = -1;
  if (ended == pid && WIFEXITED(status)) {
    i4Ret = WEXITSTATUS(status);
    if (kept) memcpy(pu1Output, kept, strlen(kept) + 1);
  }
  free(kept);
  return i4Ret;
}

INT4 Zt_System_Exec_Process(const CHR1 *pu1Path, CHR1 *const *papu1Argv) {
  if (!pu1Path || !papu1Argv) return -1;
  return Zt_System_Exec_Process_Proto(nullptr, 0, nullptr, pu1Path, papu1Argv);
}

INT4 Zt_System_Exec_Process_Write(const CHR1 *pu1Input, const CHR1 *pu1Path,
                                  CHR1 *const *papu1Argv) {
  if (!pu1Input || !pu1Path || !papu1Argv) return -1;
  return Zt_System_Exec_Process_Proto(pu1Input, 0, nullptr, pu1Path, papu1Argv);
}

INT4 Zt_System_Exec_Process_Read(UINT4 u4OutputLen, CHR1 *pu1Output,
                                 const CHR1 *pu1Path, CHR1 *const *papu1Argv) {
  if (u4OutputLen == 0 || !pu1Output || !pu1Path || !papu1Argv) return -1;
  return Zt_System_Exec_Process_Proto(nullptr, u4OutputLen, pu1Output, pu1Path,
                                      papu1Argv);
}
