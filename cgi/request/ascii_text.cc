/*
 * Stateless byte loops and comparisons on the caller's text.
 */
#include "request/ascii_text.h"

#include <cstring>

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + ('a' - 'A')) : c; }

int is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int text_has_prefix(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

const char *find_text(const char *text, const char *word) {
  for (;; ++text) {
    // A terminator in text differs from the next byte of word, so the comparison stops there and
    // never reads beyond it.
    size_t i = 0;
    while (word[i] && text[i] == word[i]) ++i;
    if (!word[i]) return text;
    if (!*text) return nullptr;
  }
}

size_t text_length_within(const char *text, size_t limit) {
  // The limit is tested before the byte, so text needs no terminator within limit bytes.
  size_t length = 0;
  while (length < limit && text[length]) ++length;
  return length;
}
