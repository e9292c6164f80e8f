#include "request/urlencoded.h"

#include <cstdlib>
#include <cstring>

#include "request/cgi_env.h"
#include "request/form_entries.h"

// No validation: a byte that is not a hexadecimal digit counts as 0, and an
// escape cut off by the end writes nothing.
parse_result url_decode(char **out, const char *source, int length) {
  *out = nullptr;
  if (length < 0) length = 0;
  char *text = (char *)malloc((size_t)length + 1);
  if (!text) return PARSE_NO_MEMORY;
  enum { NORMAL, FIRST_DIGIT, SECOND_DIGIT } state = NORMAL;
  int escaped = 0;
  char *o = text;
  for (int i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)source[i];
    switch (state) {
      case NORMAL:
        if (c == '%')
          state = FIRST_DIGIT;
        else
          *o++ = c == '+' ? ' ' : (char)c;
        break;
      case FIRST_DIGIT:
        escaped = hex_digit_value[c] * 16;
        state = SECOND_DIGIT;
        break;
      case SECOND_DIGIT:
        *o++ = (char)(escaped + hex_digit_value[c]);
        state = NORMAL;
        break;
    }
  }
  *o = '\0';
  *out = text;
  return PARSE_OK;
}

// malloc and a plain clear rather than calloc: a GET's fields (the status
// poll's command among them) are the only allocations of many requests, and
// calloc's own path is code that each such process would run once more.
static char *empty_text() {
  char *text = (char *)malloc(1);
  if (text) text[0] = '\0';
  return text;
}

static form_entry *new_entry() {
  form_entry *entry = (form_entry *)malloc(sizeof(form_entry));
  if (entry) memset(entry, 0, sizeof *entry);
  return entry;
}

// Splitting happens before decoding, so %26 and %3D never split a field.
parse_result parse_urlencoded(const char *data, int length) {
  int p = 0;
  int made = 0;
  while (p < length) {
    int name_end = p;
    while (name_end < length && data[name_end] != '&' && data[name_end] != '=') ++name_end;
    if (name_end < length && name_end == p) return PARSE_OK;  // empty name ends the parse
    if (made == FORM_ENTRY_LIMIT) return PARSE_OVER_LIMIT;

    int value_start = name_end < length && data[name_end] == '=' ? name_end + 1 : name_end;
    int value_end = value_start;
    while (value_end < length && data[value_end] != '&') ++value_end;

    char *name = nullptr;
    char *value = nullptr;
    if (url_decode(&name, data + p, name_end - p) != PARSE_OK) return PARSE_NO_MEMORY;
    if (url_decode(&value, data + value_start, value_end - value_start) != PARSE_OK) {
      free(name);
      return PARSE_NO_MEMORY;
    }
    form_entry *entry = new_entry();
    char *file_name = empty_text();
    char *content_type = empty_text();
    if (!entry || !file_name || !content_type) {
      free(entry);
      free(file_name);
      free(content_type);
      free(name);
      free(value);
      return PARSE_NO_MEMORY;
    }
    entry->name = name;
    entry->value = value;
    entry->value_length = (int)strlen(value);
    entry->file_name = file_name;
    entry->content_type = content_type;
    append_form_entry(entry);
    ++made;

    if (value_end >= length) return PARSE_OK;
    p = value_end + 1;
  }
  return PARSE_OK;
}
