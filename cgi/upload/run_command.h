// Shell commands whose exit status or first output line matters.
#pragma once

enum {
  COMMAND_LINE_SIZE = 255,  // the first output line: at most 254 characters
  // No command of the image check takes more than a few seconds on the
  // device; one that has neither ended nor printed its line in a minute is
  // stopped.
  COMMAND_TIME_LIMIT_MS = 60000,
};

// Runs command through the shell with a pipe on its standard output (mode is
// "r") and keeps its first output line, without the line end, in line (cut
// to line_size - 1 characters; line may be null). The first line is awaited
// even from work put in the background with "&", which inherits the pipe;
// after it, the rest of the output is read and dropped until the shell has
// ended, and no background holder of the pipe is awaited. 0 for exit status
// 0; -1 otherwise, when the shell cannot be started or is ended by a signal,
// and when the command has not ended within COMMAND_TIME_LIMIT_MS (it is
// then killed with its process group).
int run_command_capture(const char *command, const char *mode, char *line, int line_size);

// Removes one line end at the end of text; empty or null text is left alone.
void strip_newline(char *text);
