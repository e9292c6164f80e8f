#include "request/multipart.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/multipart_headers.h"
#include "request/upload_temp_file.h"

// One reader per parse; a static keeps its block off the stack.
static body_reader reader;

// The stream that was written is replaced by a fresh update-mode stream on a
// duplicate of the same open file, left where writing ended. A flush that
// fails means data is missing, and a stream that cannot be made leaves the
// data unreadable: PARSE_IO_ERROR (the file is closed).
static parse_result finish_temp_file(FILE **file) {
  if (fflush(*file) != 0) {
    fclose(*file);
    *file = nullptr;
    return PARSE_IO_ERROR;
  }
  FILE *reopened = nullptr;
  int fd = dup(fileno(*file));
  if (fd >= 0) {
    reopened = fdopen(fd, "r+b");
    if (!reopened) close(fd);
  }
  fclose(*file);
  *file = reopened;
  // Without the new stream the field's data could not be read back: the
  // upload must not be taken as received.
  return reopened ? PARSE_OK : PARSE_IO_ERROR;
}

static parse_result add_part_entry(const part_headers *headers, char *value, int length,
                                   FILE *file) {
  form_entry *entry = (form_entry *)calloc(1, sizeof(form_entry));
  if (entry) {
    entry->temp_file = file;
    entry->name = strdup(headers->field_name);
    entry->value = value ? value : strdup("");
    entry->file_name = strdup(headers->file_name);
    entry->content_type = strdup(headers->content_type);
    entry->value_length = length;
  }
  if (!entry || !entry->name || !entry->value || !entry->file_name || !entry->content_type) {
    if (entry)
      free_form_entry(entry);  // closes the file and frees the value
    else {
      if (file) fclose(file);
      free(value);
    }
    return PARSE_NO_MEMORY;
  }
  append_form_entry(entry);
  return PARSE_OK;
}

parse_result parse_multipart_body() {
  if (cgi_env.content_length == 0) return PARSE_OK;
  memset(&reader, 0, sizeof reader);
  body_reader_start(&reader, cgi_env.input, cgi_env.content_length);

  // Everything before the first boundary is discarded; a body without any
  // boundary holds no field.
  parse_result result = read_part_until_boundary(&reader, nullptr, nullptr, nullptr, 1);
  if (result == PARSE_IO_ERROR) return PARSE_OK;
  if (result != PARSE_OK) return result;

  // Parts are counted, and the data of values kept in memory summed, so
  // that no body holds more memory or descriptors than a real form does.
  int parts = 0;
  int memory_left = MULTIPART_MEMORY_LIMIT;
  static part_headers headers;
  for (;;) {
    memset(&headers, 0, sizeof headers);
    unsigned char two[2];
    if (body_read(&reader, two, 2) < 2) return PARSE_OK;  // the body ended between parts
    if (two[0] == '-' && two[1] == '-') return PARSE_OK;  // the closing boundary
    body_unread(&reader, two, 2);
    if (++parts > MULTIPART_PART_LIMIT) return PARSE_OVER_LIMIT;

    read_part_headers(&reader, &headers);
    if (!text_equal_nocase(headers.disposition, "form-data")) {
      result = read_part_until_boundary(&reader, nullptr, nullptr, nullptr, 0);
      if (result != PARSE_OK) return result;
      continue;
    }
    // A file input left empty sends an empty filename: kept in memory.
    FILE *file = nullptr;
    if (headers.file_name[0] && open_upload_temp_file(&file) != 0) return PARSE_IO_ERROR;
    char *value = nullptr;
    int length = 0;
    result = read_part_until_boundary(&reader, file, file ? nullptr : &value, &length, 0,
                                      memory_left);
    if (!file) memory_left -= length;
    if (result == PARSE_OK && file) result = finish_temp_file(&file);
    if (result != PARSE_OK) {
      if (file) fclose(file);  // the unlinked file vanishes with it
      free(value);
      return result;
    }
    result = add_part_entry(&headers, value, length, file);
    if (result != PARSE_OK) return result;
  }
}
