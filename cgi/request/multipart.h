// Streaming parser of multipart/form-data bodies with the upload progress
// file and the cancel file.
#pragma once
#include <cstdio>
#include "request/body_reader.h"
#include "request/form_result.h"

enum {
  MULTIPART_TEXT_SIZE = 1024,                // header names, values and parameters
  MULTIPART_FIELD_LIMIT = 1073741824,        // bytes stored for one field
  MULTIPART_MEMORY_START = 256,              // first size of a value kept in memory
};

// Reads part data up to the next boundary ("\r\n--" + boundary, or "--" +
// boundary with first set) and sends it to the file when one is given, else
// to a new allocated text in *value (with its length in *length) when value
// is given, else nowhere. Keeps the progress file and tests the cancel file
// while data is stored. PARSE_OK; PARSE_NO_MEMORY (allocation, oversized
// field, cancel); PARSE_IO_ERROR (the body ended, or writing the file failed).
parse_result read_part_until_boundary(body_reader *reader, FILE *file, char **value, int *length,
                                      int first);

// Splits a header value into its main value and the parameters whose names
// (null-terminated list, compared without case) are given; each parameter
// buffer has param_size bytes (0: parameters are not collected). The main
// value buffer has MULTIPART_TEXT_SIZE bytes.
void parse_header_params(const char *header_value, char *main_value, const char *const *names,
                         char **param_values, int param_size);

// Parses the body on cgi_env.input into form_entries (fields with a file name
// go to unlinked temporary files). PARSE_OK, PARSE_NO_MEMORY or PARSE_IO_ERROR.
parse_result parse_multipart_body();
