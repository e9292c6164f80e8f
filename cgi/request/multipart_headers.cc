#include "request/multipart_headers.h"

#include <cstring>

#include "request/ascii_text.h"
#include "request/form_entries.h"

static int is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Takes a quoted or unquoted value starting at p into out (at most
// out_size - 1 characters, when out_size > 0); gives the position of the
// ";" that follows, or of the end. There is no escape inside quotes, and an
// unquoted value keeps its trailing blanks.
static const char *take_value(const char *p, char *out, int out_size) {
  int stored = 0;
  if (*p == '"') {
    ++p;
    for (; *p && *p != '"'; ++p)
      if (stored < out_size - 1) out[stored++] = *p;
    while (*p && *p != ';') ++p;
  } else {
    for (; *p && *p != ';'; ++p)
      if (stored < out_size - 1) out[stored++] = *p;
  }
  if (out_size > 0) out[stored] = '\0';
  return p;
}

void parse_header_params(const char *header_value, char *main_value, const char *const *names,
                         char **param_values, int param_size) {
  if (param_size != 0)
    for (int i = 0; names[i]; ++i) param_values[i][0] = '\0';
  const char *p = header_value;
  while (is_ascii_blank(*p)) ++p;
  p = take_value(p, main_value, MULTIPART_TEXT_SIZE);
  while (*p == ';') {
    ++p;
    while (is_ascii_blank(*p)) ++p;
    char param_name[MULTIPART_TEXT_SIZE];
    int length = 0;
    for (; is_alnum(*p); ++p)
      if (length < MULTIPART_TEXT_SIZE - 1) param_name[length++] = *p;
    param_name[length] = '\0';
    while (is_ascii_blank(*p)) ++p;
    if (*p != '=') return;  // a name such as x-y stops the whole parse
    ++p;
    while (is_ascii_blank(*p)) ++p;
    int found = -1;
    for (int i = 0; names[i] && found < 0; ++i)
      if (text_equal_nocase(param_name, names[i])) found = i;
    if (found >= 0 && param_size > 0)
      p = take_value(p, param_values[found], param_size);
    else
      p = take_value(p, nullptr, 0);
  }
}

static int read_byte(body_reader *reader, unsigned char *c) { return body_read(reader, c, 1) == 1; }

static int is_name_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Reads one header line into name and value (MULTIPART_TEXT_SIZE each;
// further characters are dropped). A line ends at CR LF, a lone CR (the
// byte after it is given back) or a lone LF. 0 when the body failed inside
// the line.
static int read_header_line(body_reader *reader, char *name, char *value) {
  int name_length = 0, value_length = 0;
  int in_value = 0, colon_seen = 0;
  unsigned char c;
  for (;;) {
    if (!read_byte(reader, &c)) return 0;
    if (c == '\r') {
      unsigned char after;
      if (read_byte(reader, &after) && after != '\n') body_unread(reader, &after, 1);
      break;
    }
    if (c == '\n') break;
    if (in_value) {
      if (value_length < MULTIPART_TEXT_SIZE - 1) value[value_length++] = (char)c;
    } else if (c == ':' && name_length > 0 && !colon_seen) {
      // Every blank after the colon is skipped, line breaks included.
      colon_seen = in_value = 1;
      do {
        if (!read_byte(reader, &c)) return 0;
      } while (is_name_blank(c) || c == '\r' || c == '\n');
      body_unread(reader, &c, 1);
    } else if (!is_name_blank(c)) {
      if (c == ':') colon_seen = 1;  // a colon before any name character is part of the name
      if (name_length < MULTIPART_TEXT_SIZE - 1) name[name_length++] = (char)c;
    }
  }
  name[name_length] = '\0';
  value[value_length] = '\0';
  return 1;
}

void read_part_headers(body_reader *reader, part_headers *headers) {
  static const char *const disposition_params[] = {"name", "filename", nullptr};
  static const char *const no_params[] = {nullptr};
  char name[MULTIPART_TEXT_SIZE];
  char value[MULTIPART_TEXT_SIZE];
  while (read_header_line(reader, name, value) && name[0] && value[0]) {
    if (text_equal_nocase(name, "Content-Disposition")) {
      char *params[] = {headers->field_name, headers->file_name};
      parse_header_params(value, headers->disposition, disposition_params, params,
                          MULTIPART_TEXT_SIZE);
    } else if (text_equal_nocase(name, "Content-Type")) {
      parse_header_params(value, headers->content_type, no_params, nullptr, 0);
    }
  }
}
