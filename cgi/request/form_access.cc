/*
 * Turns the entries of the submitted form into texts, numbers, choice indexes and lists. Functions
 * that want one value use the first entry of the name; those that want them all go on with
 * entry_find_next, which takes no argument and depends on the lookup before it, so no other lookup
 * may come between. Number readers share one check of the value's start, and the range variants
 * clamp afterwards. Lists are allocated, null-ended and released with free_text_list.
 */
#include "request/form_access.h"

#include <cstdlib>
#include <cstring>

#include "request/cgi_env.h"
#include "request/form_entries.h"

// A run of CR and LF between two other bytes stands for as many line breaks
// as the larger of its two counts (CR LF, a lone CR or LF: one; CR CR LF: two).
form_result copy_entry_text(const char *source, char *buffer, int size, int keep_line_breaks) {
  // With no room even for a terminator the buffer is left untouched.
  if (size < 1) return FORM_TRUNCATED;
  int stored = 0;
  int crs = 0, lfs = 0;
  // The loop has no end condition because the terminator must also pass through the body: line
  // breaks at the end of the text are written only when the byte after them is seen.
  for (const char *p = source;; ++p) {
    char c = *p;
    if (c == '\r') {
      ++crs;
      continue;
    }
    if (c == '\n') {
      ++lfs;
      continue;
    }
    // For "a\r\r\nb" the counts are 2 and 1, so two line breaks are written before "b". When
    // breaks are not kept the run simply vanishes and the result is "ab".
    if (keep_line_breaks) {
      for (int breaks = crs > lfs ? crs : lfs; breaks > 0; --breaks) {
        if (stored == size - 1) {
          buffer[stored] = '\0';
          return FORM_TRUNCATED;
        }
        buffer[stored++] = '\n';
      }
    }
    crs = lfs = 0;
    if (c == '\0') break;
    if (stored == size - 1) {
      buffer[stored] = '\0';
      return FORM_TRUNCATED;
    }
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  // A value made only of line breaks also counts as empty when they are dropped.
  return stored == 0 ? FORM_EMPTY : FORM_OK;
}

static form_result get_text(const char *name, char *buffer, int size, int keep_line_breaks) {
  form_entry *entry = entry_find_first_for_copy(name, buffer, size);
  return entry ? copy_entry_text(entry->value, buffer, size, keep_line_breaks) : FORM_NOT_FOUND;
}

form_result form_get_text(const char *name, char *buffer, int size) {
  return get_text(name, buffer, size, 1);
}

form_result form_get_text_single_line(const char *name, char *buffer, int size) {
  return get_text(name, buffer, size, 0);
}

// The size is that of the raw value with its terminator, which is enough for form_get_text because
// normalising can only shorten: "a\r\nb" gives 5, while the copy needs 4. A missing field gives 1,
// the room for "".
form_result form_get_text_size(const char *name, int *size) {
  form_entry *entry = entry_find_first(name);
  if (!entry) {
    *size = 1;
    return FORM_NOT_FOUND;
  }
  *size = (int)strlen(entry->value) + 1;
  return FORM_OK;
}

static const char *skip_number_blanks(const char *p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return p;
}

// The first entry of `name` when its value may be read as a number: one
// that starts, after blanks, with a digit or a sign (or a point, when
// `allow_point`). Otherwise null, with the result to give in `result`.
static const form_entry *number_entry(const char *name, bool allow_point, form_result *result) {
  const form_entry *entry = entry_find_first(name);
  if (!entry) {
    *result = FORM_NOT_FOUND;
    return nullptr;
  }
  if (entry->value[0] == '\0') {
    *result = FORM_EMPTY;
    return nullptr;
  }
  // A value of blanks only ends up at the terminator here and is reported as FORM_NOT_NUMBER, not
  // as FORM_EMPTY.
  char c = *skip_number_blanks(entry->value);
  // Only the first character after the blanks is checked. "12abc" passes and is read as 12, and a
  // lone "-" passes and is read as 0.
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || (allow_point && c == '.'))) {
    *result = FORM_NOT_NUMBER;
    return nullptr;
  }
  *result = FORM_OK;
  return entry;
}

// Moves a number read outside [min, max] to the nearer bound.
template <typename Number>
static form_result clamp_into_range(Number *value, Number min, Number max) {
  if (*value < min) {
    *value = min;
    return FORM_OUT_OF_RANGE;
  }
  if (*value > max) {
    *value = max;
    return FORM_OUT_OF_RANGE;
  }
  return FORM_OK;
}

form_result form_get_int(const char *name, int *out, int fallback) {
  form_result result;
  const form_entry *entry = number_entry(name, false, &result);
  *out = entry ? text_to_int(entry->value) : fallback;
  return result;
}

// Only a number that was really read is clamped; the fallback is stored as given, even outside the
// range. With 1 to 10 and fallback -1, "25" stores 10 with FORM_OUT_OF_RANGE and a missing field
// stores -1.
form_result form_get_int_in_range(const char *name, int *out, int min, int max, int fallback) {
  form_result result = form_get_int(name, out, fallback);
  return result == FORM_OK ? clamp_into_range(out, min, max) : result;
}

form_result form_get_real(const char *name, double *out, double fallback) {
  form_result result;
  const form_entry *entry = number_entry(name, true, &result);
  *out = entry ? strtod(entry->value, nullptr) : fallback;
  return result;
}

form_result form_get_real_in_range(const char *name, double *out, double min, double max,
                                   double fallback) {
  form_result result = form_get_real(name, out, fallback);
  return result == FORM_OK ? clamp_into_range(out, min, max) : result;
}

// The raw value must equal a choice exactly, letter case included. If a choice is listed twice,
// the lower index is given.
form_result form_get_choice(const char *name, const char *const *choices, int count, int *out,
                            int fallback) {
  form_entry *entry = entry_find_first(name);
  if (!entry) {
    *out = fallback;
    return FORM_NOT_FOUND;
  }
  for (int i = 0; i < count; ++i) {
    if (strcmp(entry->value, choices[i]) == 0) {
      *out = i;
      return FORM_OK;
    }
  }
  *out = fallback;
  return FORM_NO_MATCH;
}

form_result form_get_option(const char *name, const char *const *choices, int count, int *out,
                            int fallback) {
  return form_get_choice(name, choices, count, out, fallback);
}

form_result form_get_choices(const char *name, const char *const *choices, int count, int *flags,
                             int *unmatched) {
  // The outputs are reset before the lookup, so they are valid even when the field is missing.
  for (int i = 0; i < count; ++i) flags[i] = 0;
  *unmatched = 0;
  form_entry *entry = entry_find_first(name);
  if (!entry) return FORM_NOT_FOUND;
  int any = 0;
  for (; entry; entry = entry_find_next()) {
    int i = 0;
    while (i < count && strcmp(entry->value, choices[i]) != 0) ++i;
    if (i < count) {
      flags[i] = 1;
      any = 1;
    } else {
      ++*unmatched;
    }
  }
  // Entries that match no choice also give FORM_NOT_FOUND; a nonzero unmatched count tells that
  // apart from a missing field. With choices a, b, c and entries b, x, b, the flags are 0, 1, 0,
  // unmatched is 1 and the result is FORM_OK.
  return any ? FORM_OK : FORM_NOT_FOUND;
}

form_result form_get_checked(const char *name, const char *const *choices, int count, int *flags,
                             int *unmatched) {
  return form_get_choices(name, choices, count, flags, unmatched);
}

form_result form_field_present(const char *name) {
  return entry_find_first(name) ? FORM_OK : FORM_NOT_FOUND;
}

// Freeing stops at the first null, so a partly filled list from calloc can be passed as well.
void free_text_list(char **list) {
  if (!list) return;
  for (char **p = list; *p; ++p) free(*p);
  free(list);
}

// A copy of text with its line breaks normalised, never cut.
static char *normalised_copy(const char *text) {
  // Normalising never makes a text longer.
  size_t size = strlen(text) + 1;
  char *copy = (char *)malloc(size);
  if (copy) copy_entry_text(text, copy, (int)(size > 0x7fffffff ? 0x7fffffff : size), 1);
  return copy;
}

form_result form_get_all_texts(const char *name, char ***out) {
  *out = nullptr;
  int count = 0;
  for (form_entry *e = entry_find_first(name); e; e = entry_find_next()) ++count;
  char **list = (char **)calloc((size_t)count + 1, sizeof(char *));
  if (!list) return FORM_NO_MEMORY;
  int i = 0;
  // The second pass starts the lookup over, and normalised_copy does no lookup of its own, so the
  // walk is not disturbed.
  for (form_entry *e = entry_find_first(name); e && i < count; e = entry_find_next(), ++i) {
    list[i] = normalised_copy(e->value);
    if (!list[i]) {
      free_text_list(list);
      return FORM_NO_MEMORY;
    }
  }
  *out = list;
  // With no entries, *out still holds an allocated empty list, which the caller has to free
  // despite FORM_NOT_FOUND.
  return count ? FORM_OK : FORM_NOT_FOUND;
}

form_result form_list_names(char ***out) {
  *out = nullptr;
  int count = 0;
  for (form_entry *e = form_entries; e; e = e->next) ++count;
  // The entry count is an upper bound, since repeated names are stored once: entries a, b, a use
  // two of four slots and the rest stay null.
  char **list = (char **)calloc((size_t)count + 1, sizeof(char *));
  if (!list) return FORM_NO_MEMORY;
  int stored = 0;
  for (form_entry *e = form_entries; e; e = e->next) {
    int seen = 0;
    for (int i = 0; i < stored && !seen; ++i) seen = strcmp(list[i], e->name) == 0;
    if (seen) continue;
    list[stored] = strdup(e->name);
    if (!list[stored]) {
      free_text_list(list);
      return FORM_NO_MEMORY;
    }
    ++stored;
  }
  *out = list;
  // A form without entries gives FORM_OK and an empty list, unlike form_get_all_texts.
  return FORM_OK;
}
