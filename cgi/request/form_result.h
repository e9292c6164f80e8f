// Result codes of the CGI request layer.
#pragma once

// Results of the two body parsers (URL-encoded and multipart).
enum parse_result {
  PARSE_OK = 0,         // input parsed (possibly only up to an empty field name)
  PARSE_NO_MEMORY = 1,  // an allocation failed; also an oversized field or a cancelled upload
  PARSE_IO_ERROR = 2,   // the input ended early or failed to read, or a temporary file failed
  PARSE_OVER_LIMIT = 3, // more fields, or more data kept in memory, than a request may bring
};

// Results of every accessor of the layer.
enum form_result {
  FORM_OK = 0,               // success
  FORM_TRUNCATED = 1,        // cut to the caller's buffer, which is terminated
  FORM_NOT_NUMBER = 2,       // the value does not start like a number; fallback stored
  FORM_EMPTY = 3,            // the value is empty (or nothing was copied)
  FORM_NOT_FOUND = 4,        // no entry or cookie of that name; no choice matched
  FORM_OUT_OF_RANGE = 5,     // outside the bounds; the nearer bound stored
  FORM_NO_MATCH = 6,         // none of the choices; fallback stored
  FORM_NO_MEMORY = 7,        // an allocation failed
  FORM_NO_FILE_NAME = 8,     // the entry has an empty file name
  FORM_NO_CONTENT_TYPE = 9,  // the entry has an empty content type
  FORM_NOT_FILE = 10,        // the value is not held in a temporary file
  FORM_NO_HANDLE = 11,       // an upload handle that is none was passed
  FORM_IO_ERROR = 12,        // opening a stream or writing the response failed
  FORM_END = 13,             // no more data on an upload handle
};
