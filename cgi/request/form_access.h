// Typed accessors of the form entries. The first entry of a name is meant
// unless said otherwise; names compare byte for byte.
#pragma once
#include "request/form_result.h"

// Copies source into buffer (size >= 1, always terminated, at most size - 1
// bytes). Runs of CR and LF become as many "\n" as the larger of their two
// counts when keep_line_breaks is set, and are dropped otherwise.
// FORM_OK, FORM_TRUNCATED, or FORM_EMPTY when nothing was stored.
form_result copy_entry_text(const char *source, char *buffer, int size, int keep_line_breaks);

form_result form_get_text(const char *name, char *buffer, int size);
form_result form_get_text_single_line(const char *name, char *buffer, int size);
form_result form_get_text_size(const char *name, int *size);
form_result form_get_int(const char *name, int *out, int fallback);
form_result form_get_int_in_range(const char *name, int *out, int min, int max, int fallback);
form_result form_get_real(const char *name, double *out, double fallback);
form_result form_get_real_in_range(const char *name, double *out, double min, double max,
                                   double fallback);
form_result form_get_choice(const char *name, const char *const *choices, int count, int *out,
                            int fallback);
form_result form_get_option(const char *name, const char *const *choices, int count, int *out,
                            int fallback);
form_result form_get_choices(const char *name, const char *const *choices, int count, int *flags,
                             int *unmatched);
form_result form_get_checked(const char *name, const char *const *choices, int count, int *flags,
                             int *unmatched);
form_result form_field_present(const char *name);

// Lists are arrays of allocated texts ended by a null element.
form_result form_get_all_texts(const char *name, char ***out);
form_result form_list_names(char ***out);
void free_text_list(char **list);
