/*
 * Keeps the request's entries in one process-wide linked list that owns them, and runs one
 * resumable search over it. Parsed entries are appended at the tail; entry_find_first sets the
 * search name and start, and entry_find_next continues from there. Starting another search
 * abandons the one in progress, and releasing the request resets list, tail and search together.
 */
#include "request/form_entries.h"

#include <cstdlib>
#include <cstring>

#include "request/ascii_text.h"
#include "request/cgi_env.h"

form_entry *form_entries;

// The current search: one at a time, process-wide.
static const char *lookup_name;
static form_entry *lookup_next;

int text_equal_nocase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return 0;
    if (*a == '\0') return 1;
  }
}

// The last entry appended, so that a body of many fields is not walked once
// per field; only trusted while the list it was appended to is the list.
static form_entry *list_tail;

void append_form_entry(form_entry *entry) {
  entry->next = nullptr;
  if (!form_entries) {
    form_entries = entry;
  } else {
    // A remembered tail that has a successor is no longer the end, so the walk then starts from
    // the head.
    form_entry *tail = list_tail && !list_tail->next ? list_tail : form_entries;
    while (tail->next) tail = tail->next;
    tail->next = entry;
  }
  list_tail = entry;
}

void free_form_entry(form_entry *entry) {
  if (!entry) return;
  free(entry->name);
  free(entry->value);
  free(entry->file_name);
  free(entry->content_type);
  if (entry->temp_file) fclose(entry->temp_file);
  free(entry);
}

static void free_env_text(const char **text) {
  free(const_cast<char *>(*text));
  *text = "";
}

void release_request_resources() {
  form_entry *entry = form_entries;
  while (entry) {
    // Read before the entry is freed, since the link lies inside it.
    form_entry *next = entry->next;
    free_form_entry(entry);
    entry = next;
  }
  form_entries = nullptr;
  list_tail = nullptr;
  lookup_name = nullptr;
  lookup_next = nullptr;
  if (cgi_env.env_restored) {
    for (const char **text : cgi_env_texts) free_env_text(text);
  }
  // The texts now point at a literal, which a second release must not pass to free.
  cgi_env.env_restored = 0;
}

form_entry *entry_find_first(const char *name) {
  // Only the pointer is kept, so the name must stay valid and unchanged until the search is over.
  lookup_name = name;
  lookup_next = form_entries;
  return entry_find_next();
}

form_entry *entry_find_first_for_copy(const char *name, char *buffer, int size) {
  form_entry *entry = entry_find_first(name);
  if (!entry && size >= 1) buffer[0] = '\0';
  return entry;
}

form_entry *entry_find_next() {
  if (!lookup_name) return nullptr;
  for (form_entry *entry = lookup_next; entry; entry = entry->next) {
    if (strcmp(entry->name, lookup_name) == 0) {
      // Resumes behind the match: for a=1, b=2, a=3 the search for "a" gives 1, then 3, then null.
      lookup_next = entry->next;
      return entry;
    }
  }
  lookup_next = nullptr;
  return nullptr;
}
