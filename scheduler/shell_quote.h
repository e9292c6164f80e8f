// Shell quoting for words that come from outside.
#pragma once
#include <stdio.h>

// Writes text to out as one shell word: between single quotes, each single
// quote written as '\'' (close, escaped quote, reopen).
void writeShellQuoted(FILE *out, const char *text);
