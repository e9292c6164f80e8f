/*
 * Copies text byte by byte, since only the single quote ends a quoted word.
 */
#include "shell_quote.h"

void writeShellQuoted(FILE *out, const char *text) {
  fputc('\'', out);
  for (const char *c = text; *c; ++c) {
    if (*c == '\'')
      fputs("'\\''", out);
    else
      fputc(*c, out);
  }
  fputc('\'', out);
}
