// JSON strings.
#pragma once
#include <stdio.h>

// Writes text to out as the inside of a JSON string: the quote and the
// backslash behind a backslash, control characters as \n, \r, \t, \b, \f
// or \u00XX; every other byte as it is.
void writeJsonEscaped(FILE *out, const char *text);
