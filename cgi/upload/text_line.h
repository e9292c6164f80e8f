// Small helpers for the one-line texts that the device's files and the
// shell commands hand back.
#pragma once

// Removes one "\n" from the end of text, if there is one; an empty or
// absent text is left alone.
void strip_newline(char *text);

// The leading integer of text as atoi reads it (blanks, sign, digits), but
// held to the int range instead of overflowing.
int text_to_int(const char *text);
