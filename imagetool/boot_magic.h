// The boot magic check: copies the magic number of the installed image into
// the boot environment when the boot environment lacks it.
#pragma once
#include <cstddef>

enum { CAPTURE_SIZE = 256 };  // a captured word and its NUL

// How long one command of the check may take: 30 s. The boot-environment
// tools write flash, which takes seconds at most.
extern const int command_wait_ms;

// Runs `command` through the shell (`mode` must be "r"), reads its output to
// the end and keeps the first blank-delimited word of its first line in
// `word` (CAPTURE_SIZE bytes, may be null; cleared first, always
// terminated). Returns 0, or -1 when the command cannot start, fails (exit
// code not 0), is ended by a signal, outlasts command_wait_ms or its word
// does not fit; the word is then empty.
int execmd_return(const char *command, const char *mode, char *word);

// Writes `word` into `out` (`cap` bytes) as one single-quoted shell word.
// Returns false when it does not fit.
bool shell_quote(const char *word, char *out, size_t cap);

void check_magic_number();
