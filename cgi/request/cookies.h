// Cookies sent by the browser (cgi_env.http_cookie); never modified.
#pragma once
#include "request/form_result.h"

// Copies the value of the cookie name (letter case counts) into buffer of
// size bytes (terminated when size >= 1). FORM_OK, FORM_TRUNCATED, or
// FORM_NOT_FOUND with the buffer "".
form_result cookie_get_text(const char *name, char *buffer, int size);

// The value read into a 256-byte buffer and converted as by atoi; on any
// other result the fallback is stored and the result passed on.
form_result cookie_get_int(const char *name, int *out, int fallback);

// Every non-empty cookie name in order, as a null-ended list of allocated
// texts (free_text_list). FORM_OK, or FORM_NO_MEMORY with *out null.
form_result cookie_list_names(char ***out);
