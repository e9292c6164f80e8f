// Shell commands whose exit status or first output line matters.
#pragma once

enum {
  COMMAND_LINE_SIZE = 255,  // the first output line: at most 254 characters
  // No command of the image check takes more than a few seconds on the
  // device: the longest, the image tool's check and unpacking of a 30 MB
  // image, reads and writes the image once (a tenth of a second on a PC,
  // about half a second emulated on one, a few seconds on the switch's
  // processor). A minute leaves that many times over for a switch busy
  // with other work, and still bounds the page's wait for its answer. A
  // command that has not ended then is stopped, with everything it started.
  COMMAND_TIME_LIMIT_MS = 60000,
};

// Runs command through the shell with a pipe on its standard output (mode is
// "r") and keeps its first output line, without the line end, in line (cut
// to line_size - 1 characters; line may be null). The first line is awaited
// even from work put in the background with "&", which inherits the pipe;
// after it, the rest of the output is read and dropped until the shell has
// ended. Whatever the command started and left running then is killed, also
// processes that left its process group or session. 0 for exit status 0;
// -1 otherwise, when the shell cannot be started or is ended by a signal,
// and when the line and the shell's end have not come within
// COMMAND_TIME_LIMIT_MS (everything the command started is then killed).
int run_command_capture(const char *command, const char *mode, char *line, int line_size);

// As run_command_capture, but returns only once everything the command
// started has ended, its work in the background too (an unpacking that
// prints its first line early). -1 also when anything of it still ran at
// COMMAND_TIME_LIMIT_MS (it is then killed).
int run_command_to_end(const char *command, char *line, int line_size);

// The two, with the bound in milliseconds. Gives COMMAND_CUT_OFF where they
// give -1 because the bound passed: no line is kept then (a command cut off
// gave no answer, which must not pass for an empty one).
enum command_wait { UNTIL_SHELL_ENDS, UNTIL_ALL_END };
enum { COMMAND_CUT_OFF = -2 };
int run_command_within(const char *command, char *line, int line_size, command_wait wait,
                       int limit_ms);

// Removes one line end at the end of text; empty or null text is left alone.
void strip_newline(char *text);
