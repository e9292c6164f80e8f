/*
 * Writes the answer in pieces straight to a stream and keeps no state between calls, so the
 * caller's order makes the JSON whole. The opening leaves two objects open, the file name and size
 * lines each end in a comma, and a tail starts without one and closes both objects. Nothing may
 * therefore follow a tail. File names and messages passed in go through write_json_string_body,
 * which copies valid UTF-8 unchanged.
 */
#include "upload/json_answer.h"

#include "request/decimal_text.h"

namespace {

// Length of the valid UTF-8 sequence that starts at text, or 0 when the
// bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF count as invalid).
int utf8_sequence_length(const unsigned char *text) {
  unsigned char c = text[0];
  int length;
  unsigned int low, high;
  // 0xc0 and 0xc1 are left out because they could only start overlong forms: c1 bf would be
  // U+007F.
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2; low = 0x80; high = 0xbf;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    // e0 9f bf would be U+07FF, which fits in two bytes, so the second byte starts at a0.
    low = c == 0xe0 ? 0xa0 : 0x80;
    // ed a0 80 would be U+D800, the first surrogate.
    high = c == 0xed ? 0x9f : 0xbf;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    low = c == 0xf0 ? 0x90 : 0x80;
    high = c == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  // The terminating NUL fails these ranges, so a sequence cut off by the end of the text is
  // rejected before anything past it is read.
  if (text[1] < low || text[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (text[i] < 0x80 || text[i] > 0xbf) return 0;
  }
  return length;
}

}  // namespace

void write_json_string_body(FILE *out, const char *text) {
  if (!text) return;
  const unsigned char *p = (const unsigned char *)text;
  while (*p) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      fputc('\\', out);
      fputc(c, out);
      ++p;
    } else if (c < 0x20 || c == 0x7f) {
      fprintf(out, "\\u%04x", c);
      ++p;
    } else if (c < 0x80) {
      fputc(c, out);
      ++p;
    } else {
      int length = utf8_sequence_length(p);
      if (length == 0) {
        fprintf(out, "\\u%04x", c);
        ++p;
      } else {
        fwrite(p, 1, length, out);
        p += length;
      }
    }
  }
}

void answer_opening(FILE *out) { fputs("{\"cgi_res\":{", out); }

void answer_file_name_line(FILE *out, const char *name) {
  fputs("\"file_name\" : \"", out);
  write_json_string_body(out, name);
  fputs("\",", out);
}

// The lines and tails are written piece by piece rather than with fprintf:
// the polled status answer then runs no printf code at all.

void answer_file_size_line(FILE *out, int size) {
  fputs("\"file_size\" : ", out);
  write_decimal(out, size);
  fputc(',', out);
}

static void write_error_code(FILE *out, int code) {
  fputs("\"errCode\": ", out);
  write_decimal(out, code);
}

void answer_result_tail(FILE *out, int code, const char *message) {
  write_error_code(out, code);
  fputs(",\"message\":\"", out);
  write_json_string_body(out, message);
  fputs("\"}}", out);
}

static void write_percent(FILE *out, int percent) {
  fputs(",\"rec_percent\": ", out);
  write_decimal(out, percent);
}

void answer_progress_tail(FILE *out, int code, int percent) {
  write_error_code(out, code);
  write_percent(out, percent);
  fputs("}}", out);
}

void answer_no_progress_tail(FILE *out, int code) {
  write_error_code(out, code);
  fputs(",\"rec_percent\": 0}}", out);
}

// percent is written as given, without a limit at 100.
void answer_holding_tail(FILE *out, int code, int percent) {
  write_error_code(out, code);
  write_percent(out, percent);
  fputs(",\"message\": \"Before Firmware Upgrade\"}}", out);
}

void answer_other_uploader_tail(FILE *out, int code, int percent) {
  write_error_code(out, code);
  write_percent(out, percent);
  fputs(",\"message\": \"Firmware is Uploading\"}}", out);
}
