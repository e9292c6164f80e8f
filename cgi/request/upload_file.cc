/*
 * Gives the file name, type, size and data of an uploaded field. Lookups by name use the first
 * entry that entry_find_first finds. Data is read through a handle: open it, call upload_read
 * until FORM_END, then close it. Closing frees only the handle and its duplicate descriptor, so
 * the entry keeps its temporary file and can be opened again.
 */
#include "request/upload_file.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "request/form_entries.h"

// Copies at most size - 1 characters and reports a cut: "nnnnn" into 5 bytes stores "nnnn" and
// gives FORM_TRUNCATED. when_empty is returned only for an empty text, since any text left over is
// caught first.
static form_result copy_text(const char *text, char *buffer, int size, form_result when_empty) {
  int stored = 0;
  while (text[stored] && stored < size - 1) {
    buffer[stored] = text[stored];
    ++stored;
  }
  if (size >= 1) buffer[stored] = '\0';
  if (text[stored]) return FORM_TRUNCATED;
  return stored == 0 ? when_empty : FORM_OK;
}

form_result upload_get_file_name(const char *name, char *buffer, int size) {
  form_entry *entry = entry_find_first_for_copy(name, buffer, size);
  return entry ? copy_text(entry->file_name, buffer, size, FORM_NO_FILE_NAME) : FORM_NOT_FOUND;
}

form_result upload_get_content_type(const char *name, char *buffer, int size) {
  form_entry *entry = entry_find_first_for_copy(name, buffer, size);
  return entry ? copy_text(entry->content_type, buffer, size, FORM_NO_CONTENT_TYPE) : FORM_NOT_FOUND;
}

// A size of 0 is ambiguous alone: FORM_OK means a zero-byte file, FORM_NOT_FILE a field without
// one.
form_result upload_get_size(const char *name, int *size) {
  form_entry *entry = entry_find_first(name);
  int value = 0;
  form_result result = FORM_NOT_FOUND;
  if (entry) {
    result = entry->temp_file ? FORM_OK : FORM_NOT_FILE;
    if (entry->temp_file) value = entry->value_length;
  }
  if (size) *size = value;
  return result;
}

// Every handle is a duplicate of the entry's file: they share its position,
// and opening one rewinds it to the first byte of the data.
form_result upload_open(const char *name, upload_handle **out) {
  *out = nullptr;
  form_entry *entry = entry_find_first(name);
  if (!entry) return FORM_NOT_FOUND;
  return upload_open_entry(entry, out);
}

form_result upload_open_entry(form_entry *entry, upload_handle **out) {
  *out = nullptr;
  if (!entry->temp_file) return FORM_NOT_FILE;
  upload_handle *handle = (upload_handle *)calloc(1, sizeof(upload_handle));
  if (!handle) return FORM_NO_MEMORY;
  int fd = dup(fileno(entry->temp_file));
  handle->stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!handle->stream) {
    // A failed fdopen does not take over the descriptor, so it is closed here.
    if (fd >= 0) close(fd);
    free(handle);
    return FORM_IO_ERROR;
  }
  rewind(handle->stream);
  *out = handle;
  return FORM_OK;
}

form_result upload_read(upload_handle *handle, char *buffer, int size, int *count) {
  if (!handle) return FORM_NO_HANDLE;
  // Stops a negative size before the cast to size_t makes it a huge count.
  if (size <= 0) return FORM_END;
  size_t got = fread(buffer, 1, (size_t)size, handle->stream);
  if (got == 0) return FORM_END;
  *count = (int)got;
  return FORM_OK;
}

form_result upload_close(upload_handle *handle) {
  if (!handle) return FORM_NO_HANDLE;
  fclose(handle->stream);
  free(handle);
  return FORM_OK;
}
