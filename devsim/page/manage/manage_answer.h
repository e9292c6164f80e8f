// The one JSON answer of manage.cgi: {"ok":true|false,"message":"..."}.
#pragma once

// Writes the whole answer (headers included) to cgi_env.output. message
// may hold any bytes; it is escaped. detail, when not null and not empty,
// is appended to the message after ": " (Tasktimer's own words).
void write_manage_answer(int status, int ok, const char *message, const char *detail);
