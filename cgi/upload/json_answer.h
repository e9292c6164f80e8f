// The JSON answer of data.cgi: one line, the opening, for the upload
// commands the file name and size lines, then exactly one tail. The texts
// are the web interface's, byte for byte; only strings are escaped.
#pragma once
#include <cstdio>

// Every text that the client or an uploaded image chose (file names,
// messages built from module texts) is written as a JSON string body:
// quote, backslash and control characters escaped, bytes that are not
// valid UTF-8 written as \u00XX of their byte value, so the answer always
// parses.
void write_json_string_body(FILE *out, const char *text);

void answer_opening(FILE *out);
void answer_file_name_line(FILE *out, const char *name);
void answer_file_size_line(FILE *out, int size);
void answer_result_tail(FILE *out, int code, const char *message);
void answer_progress_tail(FILE *out, int code, int percent);
void answer_no_progress_tail(FILE *out, int code);
void answer_holding_tail(FILE *out, int code, int percent);
void answer_other_uploader_tail(FILE *out, int code, int percent);
