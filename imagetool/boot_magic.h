// The boot magic check: copies the magic number of the installed image into
// the boot environment when the boot environment lacks it.
#pragma once
#include <cstddef>

enum { CAPTURE_SIZE = 256 };  // a captured word and its NUL

// Runs `command` through the shell and keeps the first blank-delimited word
// of its first output line in `word` (CAPTURE_SIZE bytes, may be null;
// cleared first, always terminated). Returns 0, or -1 when the command
// cannot start, fails (exit code not 0) or its word does not fit; the word
// is then empty.
int execmd_return(const char *command, const char *mode, char *word);

// Writes `word` into `out` (`cap` bytes) as one single-quoted shell word.
// Returns false when it does not fit.
bool shell_quote(const char *word, char *out, size_t cap);

void check_magic_number();
