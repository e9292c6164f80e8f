/*
 * Writes text to cgi_env.output one character at a time, replacing those that would be read as
 * markup, without building an escaped copy. The plain variants measure the text and call the
 * counted ones, which also accept text that is not terminated. The first failed write ends the
 * output, so part of the text may already be out.
 */
#include "request/html_escape.h"

#include <cstdio>
#include <cstring>

#include "request/cgi_env.h"

static form_result write_text(const char *text) {
  return fputs(text, cgi_env.output) < 0 ? FORM_IO_ERROR : FORM_OK;
}

// A length of 0 or less writes nothing and is FORM_OK.
form_result write_html_escaped_n(const char *text, int length) {
  for (int i = 0; i < length; ++i) {
    form_result result;
    switch (text[i]) {
      case '<': result = write_text("&lt;"); break;
      case '&': result = write_text("&amp;"); break;
      case '>': result = write_text("&gt;"); break;
      default: result = putc(text[i], cgi_env.output) == EOF ? FORM_IO_ERROR : FORM_OK;
    }
    if (result != FORM_OK) return result;
  }
  return FORM_OK;
}

form_result write_html_escaped(const char *text) {
  return write_html_escaped_n(text, (int)strlen(text));
}

form_result write_attr_escaped_n(const char *text, int length) {
  for (int i = 0; i < length; ++i) {
    // Only the double quote could end the attribute, so the result suits values in double quotes,
    // not single ones.
    form_result result = text[i] == '"' ? write_text("&#34;")
                         : putc(text[i], cgi_env.output) == EOF ? FORM_IO_ERROR
                                                                : FORM_OK;
    if (result != FORM_OK) return result;
  }
  return FORM_OK;
}

form_result write_attr_escaped(const char *text) {
  return write_attr_escaped_n(text, (int)strlen(text));
}
