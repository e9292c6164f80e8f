// Writing text to cgi_env.output for HTML markup or a quoted attribute.
#pragma once
#include "request/form_result.h"

// "<", "&" and ">" become "&lt;", "&amp;" and "&gt;". FORM_OK, or
// FORM_IO_ERROR when a write fails (writing stops there).
form_result write_html_escaped_n(const char *text, int length);
form_result write_html_escaped(const char *text);
// A double quote becomes "&#34;"; nothing else changes.
form_result write_attr_escaped_n(const char *text, int length);
form_result write_attr_escaped(const char *text);
