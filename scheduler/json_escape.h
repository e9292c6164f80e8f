// JSON strings.
#pragma once
#include <stdio.h>

// Writes text to out as the inside of a JSON string that always parses:
// the quote and the backslash behind a backslash; control characters and
// DEL as \u00XX; valid UTF-8 as it is; every byte that does not start a
// valid UTF-8 sequence (overlong forms, surrogates and values above
// U+10FFFF are not valid) as \u00XX, that is, read as Latin-1. These are
// data.cgi's rules too; tests/lib/json_escape_cases.txt holds the cases
// both must pass.
void writeJsonEscaped(FILE *out, const char *text);
