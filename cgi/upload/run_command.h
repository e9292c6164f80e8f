// Shell commands whose exit status or first output line matters.
#pragma once

enum { COMMAND_LINE_SIZE = 255 };  // the first output line: at most 254 characters

// Runs command through the shell with a pipe on its standard output (mode is
// "r") and keeps its first output line, without the line end, in line (cut
// to line_size - 1 characters; line may be null). The rest of the output is
// read and dropped, so this returns once every holder of the pipe (work put
// in the background with "&" included) has closed it. 0 for exit status 0,
// -1 otherwise, when the shell cannot be started or is ended by a signal.
int run_command_capture(const char *command, const char *mode, char *line, int line_size);

// Removes one line end at the end of text; empty or null text is left alone.
void strip_newline(char *text);
