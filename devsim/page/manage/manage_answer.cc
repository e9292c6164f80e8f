#include "manage_answer.h"

#include <cstdio>

#include "request/cgi_env.h"

// The inside of a JSON string: the quote and the backslash escaped, every
// byte below 0x20 or above 0x7e as \u00XX (read as Latin-1), line ends of
// the program's output folded into "; ".
static void write_escaped(FILE *out, const char *text) {
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    if (*p == '\n') {
      if (p[1] != '\0') fputs("; ", out);
    } else if (*p == '"' || *p == '\\') {
      fputc('\\', out);
      fputc(*p, out);
    } else if (*p < 0x20 || *p > 0x7e) {
      fprintf(out, "\\u%04x", *p);
    } else {
      fputc(*p, out);
    }
  }
}

static const char *reason_of(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Internal Server Error";
  }
}

void write_manage_answer(int status, int ok, const char *message, const char *detail) {
  FILE *out = cgi_env.output;
  if (status != 200) fprintf(out, "Status: %d %s\r\n", status, reason_of(status));
  fputs("Content-Type: application/json\r\nCache-Control: no-store\r\n\r\n", out);
  fputs(ok ? "{\"ok\":true,\"message\":\"" : "{\"ok\":false,\"message\":\"", out);
  write_escaped(out, message);
  if (detail && *detail) {
    fputs(": ", out);
    write_escaped(out, detail);
  }
  fputs("\"}\n", out);
  fflush(out);
}
