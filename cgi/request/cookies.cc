/*
 * Answers cookie queries by scanning the raw text in cgi_env.http_cookie anew on each call, so
 * that pointer must be set and not null beforehand. The integer lookup builds on the text lookup,
 * while the name listing has a scan of its own with different rules for blanks and separators.
 */
#include "request/cookies.h"

#include <cstdlib>
#include <cstring>

#include "request/cgi_env.h"
#include "request/form_access.h"

static int is_cookie_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks before the first cookie are not skipped, and a value keeps the
// blanks before its ";".
form_result cookie_get_text(const char *name, char *buffer, int size) {
  size_t name_length = strlen(name);
  const char *p = cgi_env.http_cookie;
  while (*p) {
    // The "=" test is reached only after the whole name matched, so it never reads past the end of
    // the text. It also keeps "a" from matching "ab=1". The first match wins.
    if (strncmp(p, name, name_length) == 0 && p[name_length] == '=') {
      const char *value = p + name_length + 1;
      int stored = 0;
      while (value[stored] && value[stored] != ';' && stored < size - 1) {
        buffer[stored] = value[stored];
        ++stored;
      }
      if (size >= 1) buffer[stored] = '\0';
      return value[stored] && value[stored] != ';' ? FORM_TRUNCATED : FORM_OK;
    }
    const char *semicolon = strchr(p, ';');
    if (!semicolon) break;
    p = semicolon + 1;
    while (is_cookie_blank(*p)) ++p;
  }
  if (size >= 1) buffer[0] = '\0';
  return FORM_NOT_FOUND;
}

form_result cookie_get_int(const char *name, int *out, int fallback) {
  char value[256];
  form_result result = cookie_get_text(name, value, sizeof value);
  // A value longer than 255 characters is truncated and so gives the fallback, not a number read
  // from its start.
  if (result != FORM_OK) {
    *out = fallback;
    return result;
  }
  *out = text_to_int(value);
  return FORM_OK;
}

// A name runs to the next "=" or the end of the text, even across a ";".
form_result cookie_list_names(char ***out) {
  *out = nullptr;
  const char *text = cgi_env.http_cookie;
  size_t room = 1;
  for (const char *p = text; *p; ++p) room += *p == ';';
  // Each turn passes at least one ";", so room bounds the names. The extra zeroed slot keeps the
  // list null-ended at every step, which free_text_list relies on after a failure.
  char **list = (char **)calloc(room + 1, sizeof(char *));
  if (!list) return FORM_NO_MEMORY;
  size_t stored = 0;
  const char *p = text;
  while (*p) {
    while (is_cookie_blank(*p)) ++p;
    const char *end = strchr(p, '=');
    if (!end) end = p + strlen(p);
    if (end > p && stored < room) {
      list[stored] = strndup(p, (size_t)(end - p));
      if (!list[stored]) {
        free_text_list(list);
        return FORM_NO_MEMORY;
      }
      ++stored;
    }
    const char *semicolon = strchr(end, ';');
    if (!semicolon) break;
    p = semicolon + 1;
  }
  *out = list;
  return FORM_OK;
}
