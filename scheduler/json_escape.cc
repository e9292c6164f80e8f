#include "json_escape.h"

void writeJsonEscaped(FILE *out, const char *text) {
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
    switch (*c) {
      case '"': fputs("\\\"", out); break;
      case '\\': fputs("\\\\", out); break;
      case '\n': fputs("\\n", out); break;
      case '\r': fputs("\\r", out); break;
      case '\t': fputs("\\t", out); break;
      case '\b': fputs("\\b", out); break;
      case '\f': fputs("\\f", out); break;
      default:
        if (*c < 0x20)
          fprintf(out, "\\u%04x", *c);
        else
          fputc(*c, out);
    }
  }
}
