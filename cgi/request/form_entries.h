// The list of form entries of the request, in arrival order, and its search.
#pragma once
#include <cstdio>

struct form_entry {
  char *name;          // decoded field name
  char *value;         // decoded value; "" when the data is in temp_file
  int value_length;    // decoded length up to the first NUL (URL-encoded) or bytes stored (multipart)
  char *file_name;     // "" unless the multipart part carried one
  char *content_type;  // "" unless the multipart part carried one
  FILE *temp_file;     // the unlinked temporary file holding the data, or null
  form_entry *next;
};

extern form_entry *form_entries;

// The most fields (or multipart parts) one request may bring. The device's
// forms carry a handful; a body of more is refused rather than held, so a
// body of countless empty fields cannot take the device's memory.
enum { FORM_ENTRY_LIMIT = 128 };

// 1 when both texts are equal with ASCII letters compared without case, else 0.
int text_equal_nocase(const char *a, const char *b);

// Appends a complete entry at the tail of form_entries.
void append_form_entry(form_entry *entry);

// Frees one entry: its texts, its temporary file (closed) and itself.
void free_form_entry(form_entry *entry);

// Frees every entry and empties the list; when env_restored is set also frees
// the environment texts of a snapshot load; clears env_restored.
void release_request_resources();

// The first entry whose name equals name byte for byte, or null; starts a new
// search (the previous one is discarded).
form_entry *entry_find_first(const char *name);

// entry_find_first for a text to be copied into buffer (size bytes): when
// there is no such entry, buffer is emptied (when it has room) and null is
// given.
form_entry *entry_find_first_for_copy(const char *name, char *buffer, int size);

// The next entry of the current search's name, or null.
form_entry *entry_find_next();
