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
// the pipe, so this also waits for its first line or its end.
int run_command_capture(const char *command, const char *mode, char *line, int line_size) {
  if (line && line_size > 0) line[0] = '\0';
  FILE *pipe = popen(command, mode);
  if (!pipe) {
    perror("popen");
    return -1;
  }
  char first[COMMAND_LINE_SIZE];
  int got_line = fgets(first, sizeof first, pipe) != nullptr;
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
