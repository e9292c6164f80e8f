// Byte tests of ASCII text, the same whatever the C library's locale.
#pragma once
#include <cstddef>

// The lower-case letter of an upper-case ASCII letter; any other byte as it is.
char ascii_lower(char c);

// 1 for a blank as isspace() knows it in the C locale: space, \t, \n, \v,
// \f and \r; else 0.
int is_ascii_blank(char c);

// 1 when text starts with prefix (compared over the prefix's length, case
// kept), else 0. Every text starts with "".
int text_has_prefix(const char *text, const char *prefix);

// The first place where word occurs in text (byte for byte), or null; text
// itself for "". As strstr, by a plain walk: the texts searched are short
// lines, and the library's search for long words is a large piece of code
// for the status poll to run.
const char *find_text(const char *text, const char *word);

// The length of text, counted up to limit at most, as strnlen gives it; a
// plain count, so that every start does not run the library's memchr for it.
size_t text_length_within(const char *text, size_t limit);
