// URL decoding, the URL-encoded parser and the accessors over what it made.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "request/cgi_env.h"
#include "request/form_access.h"
#include "request/form_entries.h"
#include "request/urlencoded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  capture_cgi_env();
  char *decoded = nullptr;
  // The decoded text belongs to the caller, who frees it on success.
  if (url_decode(&decoded, (const char *)data, (int)size) == PARSE_OK) free(decoded);
  parse_urlencoded((const char *)data, (int)size);

  char buffer[16];
  int size_needed, number;
  double real;
  const char *const choices[] = {"1", "a", ""};
  int flags[3], unmatched;
  char **list = nullptr;
  // The walk keeps its own pointer, because the accessors look entries up by name through the
  // shared search state.
  for (form_entry *e = form_entries; e; e = e->next) {
    const char *name = e->name;
    // The size runs from 1 to 16 with the value's length: 5 bytes get 6, an exact fit, while 16
    // bytes get 1, room for the terminator alone.
    form_get_text(name, buffer, 1 + (int)(e->value_length % sizeof buffer));
    form_get_text_single_line(name, buffer, sizeof buffer);
    form_get_text_size(name, &size_needed);
    form_get_int_in_range(name, &number, -5, 5, 0);
    form_get_real_in_range(name, &real, -1.5, 1.5, 0);
    form_get_choice(name, choices, 3, &number, -1);
    form_get_choices(name, choices, 3, flags, &unmatched);
    // A list is handed out even when nothing is found; just a failed allocation leaves none to
    // free.
    if (form_get_all_texts(name, &list) != FORM_NO_MEMORY) free_text_list(list);
  }
  if (form_list_names(&list) == FORM_OK) free_text_list(list);
  release_request_resources();
  return 0;
}
