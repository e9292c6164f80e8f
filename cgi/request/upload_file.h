// Reading uploaded files back. Every handle of a field shares the file
// position of the entry's temporary file; opening one rewinds it.
#pragma once
#include <cstdio>
#include "request/form_entries.h"
#include "request/form_result.h"

struct upload_handle {
  FILE *stream;  // read stream on a duplicate of the entry's temporary file
};

form_result upload_get_file_name(const char *name, char *buffer, int size);
form_result upload_get_content_type(const char *name, char *buffer, int size);
form_result upload_get_size(const char *name, int *size);
form_result upload_open(const char *name, upload_handle **out);
// The handle of upload_open on this entry's own file (upload_open finds only
// the first entry of a name): FORM_OK with *out set, FORM_NOT_FILE,
// FORM_NO_MEMORY or FORM_IO_ERROR (*out null).
form_result upload_open_entry(form_entry *entry, upload_handle **out);
// Reads up to size bytes; FORM_OK with *count set (1..size), FORM_END when
// no byte could be read (*count unchanged), FORM_NO_HANDLE for null.
form_result upload_read(upload_handle *handle, char *buffer, int size, int *count);
form_result upload_close(upload_handle *handle);
