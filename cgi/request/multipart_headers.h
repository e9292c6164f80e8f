// The header block of one multipart part.
#pragma once
#include "request/body_reader.h"
#include "request/multipart.h"

struct part_headers {
  char disposition[MULTIPART_TEXT_SIZE];  // main value of Content-Disposition
  char field_name[MULTIPART_TEXT_SIZE];
  char file_name[MULTIPART_TEXT_SIZE];
  char content_type[MULTIPART_TEXT_SIZE];  // main value of Content-Type
};

// Reads header lines until the block ends (a line with an empty name or
// value, or the body failing inside the block) and fills headers; a later
// header of the same kind overrides an earlier one.
void read_part_headers(body_reader *reader, part_headers *headers);
