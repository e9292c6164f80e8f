// Streaming parser of multipart/form-data bodies with the upload progress
// file and the cancel file.
#pragma once
#include <cstdio>
#include "request/body_reader.h"
#include "request/form_entries.h"
#include "request/form_result.h"

enum {
  MULTIPART_TEXT_SIZE = 1024,                // header names, values and parameters
  MULTIPART_FIELD_LIMIT = 1073741824,        // bytes stored for one field
  MULTIPART_MEMORY_START = 256,              // first size of a value kept in memory
  // Data of all the values of one body kept in memory (fields without a
  // file name); more ends the parse with PARSE_OVER_LIMIT. Files go to
  // temporary files and are bounded by MULTIPART_FIELD_LIMIT alone.
  MULTIPART_MEMORY_LIMIT = 1048576,
  MULTIPART_PART_LIMIT = FORM_ENTRY_LIMIT,  // parts of one body, skipped ones included
};

// Reads part data up to the next boundary ("\r\n--" + boundary, or "--" +
// boundary with first set) and sends it to the file when one is given, else
// to a new allocated text in *value (with its length in *length) when value
// is given, else nowhere. Keeps the progress file and tests the cancel file
// while data is stored. PARSE_OK; PARSE_NO_MEMORY (allocation, oversized
// field, cancel); PARSE_OVER_LIMIT (a value in memory would pass
// memory_limit bytes); PARSE_IO_ERROR (the body ended, or writing the file
// failed).
parse_result read_part_until_boundary(body_reader *reader, FILE *file, char **value, int *length,
                                      int first, int memory_limit = MULTIPART_MEMORY_LIMIT);

// Splits a header value into its main value and the parameters whose names
// (null-terminated list, compared without case) are given; each parameter
// buffer has param_size bytes (0: parameters are not collected). The main
// value buffer has MULTIPART_TEXT_SIZE bytes.
void parse_header_params(const char *header_value, char *main_value, const char *const *names,
                         char **param_values, int param_size);

// Parses the body on cgi_env.input into form_entries (fields with a file name
// go to unlinked temporary files). PARSE_OK, PARSE_NO_MEMORY, PARSE_IO_ERROR,
// or PARSE_OVER_LIMIT for more than MULTIPART_PART_LIMIT parts or more than
// MULTIPART_MEMORY_LIMIT bytes of values in memory.
parse_result parse_multipart_body();
