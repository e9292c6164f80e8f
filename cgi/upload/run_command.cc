#include "upload/run_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>

void strip_newline(char *text) {
  if (!text || !text[0]) return;
  size_t length = strlen(text);
  if (text[length - 1] == '\n') text[length - 1] = '\0';
}

// Reading the first line waits until a whole line is written or every holder
// of the pipe has closed it: work put in the background with "&" inherits
// the pipe. The rest of the output is then read and dropped before the shell
// is waited for: closing the pipe early would end a command that prints more
// than one line with SIGPIPE, and its real exit status would be lost. So this
// returns once every holder of the pipe has closed it.
int run_command_capture(const char *command, const char *mode, char *line, int line_size) {
  if (line && line_size > 0) line[0] = '\0';
  FILE *pipe = popen(command, mode);
  if (!pipe) {
    perror("popen");
    return -1;
  }
  char first[COMMAND_LINE_SIZE];
  int got_line = fgets(first, sizeof first, pipe) != nullptr;
  char rest[4096];
  while (fread(rest, 1, sizeof rest, pipe) > 0) {
  }
  int status = pclose(pipe);
  if (status == -1) {
    perror("pclose");
    return -1;
  }
  if (WIFSIGNALED(status)) return -1;
  if (line && line_size > 0 && got_line) {
    strip_newline(first);
    snprintf(line, (size_t)line_size, "%s", first);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}
