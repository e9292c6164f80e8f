// Feeding a multipart body to the parser in tests.
#pragma once
#include <cstdio>
#include <string>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart.h"

// A fresh request whose body is body (read from a memory stream), with the
// given boundary; content_length defaults to the body's size.
inline parse_result parse_test_body(const std::string &body, const char *boundary,
                                    long content_length = -1) {
  capture_cgi_env();
  static char boundary_text[CONTENT_TYPE_BUFFER_SIZE];
  snprintf(boundary_text, sizeof boundary_text, "%s", boundary);
  cgi_env.multipart_boundary = boundary_text;
  cgi_env.content_length = (int)(content_length < 0 ? (long)body.size() : content_length);
  cgi_env.upload_size = cgi_env.content_length - 200;
  static std::string held;
  held = body + "#";  // a memory stream needs at least one byte
  FILE *input = fmemopen(&held[0], body.size() ? body.size() : 1, "rb");
  if (body.empty()) fgetc(input);
  cgi_env.input = input;
  parse_result result = parse_multipart_body();
  fclose(input);
  cgi_env.input = stdin;
  return result;
}

// The whole data of an entry: its value, or its temporary file's content.
inline std::string entry_data(const form_entry *entry) {
  if (!entry->temp_file) return std::string(entry->value, (size_t)entry->value_length);
  std::string data;
  rewind(entry->temp_file);
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, entry->temp_file)) > 0) data.append(chunk, got);
  return data;
}
