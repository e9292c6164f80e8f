// Reading and writing the pipes between the execution core and the program
// it runs.
#pragma once
#include <stddef.h>

#include "ztsystemexec.h"

// The output is taken in pieces of this many bytes; only the last piece of a
// stream can be shorter.
enum { EXEC_OUTPUT_PIECE = 63 };

// Writes len bytes of text to fd. A program that has ended (or never reads)
// makes the write fail; that is ignored, and the broken pipe never raises
// SIGPIPE in the caller.
void exec_deliver_input(int fd, const CHR1 *text, size_t len);

// Reads fd to its end. Pieces are kept in kept (kept_size bytes) while the
// running total of piece lengths stays below kept_size; the first piece that
// would reach it is dropped, and so is everything after it. kept is always
// NUL-terminated when kept_size > 0; with kept null nothing is kept.
void exec_collect_output(int fd, CHR1 *kept, UINT4 kept_size);
