// UTF-8 checks for the REST service stand-in: every text it keeps is valid
// UTF-8, so that every answer is.
#pragma once

#include <stddef.h>

// The length (1 to 4) of the well-formed UTF-8 character that begins at p,
// with left bytes available; 0 when the bytes there do not begin one
// (a stray continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF, or a character cut off by the end).
size_t utf8CharLength(const char *p, size_t left);

// The number of characters of a text that is valid UTF-8.
size_t utf8Count(const char *text);
