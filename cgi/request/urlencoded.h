// Query strings and application/x-www-form-urlencoded bodies.
#pragma once
#include "request/form_result.h"

// Decodes exactly length bytes of source ("+" is a blank, %XY an escape,
// no validation) into a new allocated text of at most length bytes plus the
// terminator, stored in *out. PARSE_OK, or PARSE_NO_MEMORY (*out null).
parse_result url_decode(char **out, const char *source, int length);

// Parses exactly length bytes of data and appends one entry per field to
// form_entries. An empty field name before a delimiter ends the parse with
// PARSE_OK. PARSE_NO_MEMORY leaves the entries made before the failing field;
// PARSE_OVER_LIMIT, the first FORM_ENTRY_LIMIT entries when there are more.
parse_result parse_urlencoded(const char *data, int length);
