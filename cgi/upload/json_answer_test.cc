#include "upload/json_answer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testlib.h"

namespace {

// Captures what a writer puts on a stream.
struct Capture {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  const char *done() {
    fclose(out);
    out = nullptr;
    return text;
  }
  ~Capture() {
    if (out) fclose(out);
    free(text);
  }
};

const char *escaped(Capture &c, const char *text) {
  write_json_string_body(c.out, text);
  return c.done();
}

}  // namespace

TEST(string_bodies_escape_what_would_break_the_answer) {
  struct { const char *in, *out; } cases[] = {
      {"app.cfg", "app.cfg"},
      {"a\"b", "a\\\"b"},
      {"dir\\name", "dir\\\\name"},
      {"line\nnext\r\t", "line\\u000anext\\u000d\\u0009"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Bytes that are not UTF-8 read as their Latin-1 characters.
      {"\xff\xe9t\xe9", "\\u00ff\\u00e9t\\u00e9"},
      {"cut \xe2\x82", "cut \\u00e2\\u0082"},
      {"\xc0\xaf overlong", "\\u00c0\\u00af overlong"},
      {"\xed\xa0\x80 surrogate", "\\u00ed\\u00a0\\u0080 surrogate"},
      {"", ""},
  };
  for (auto &c : cases) {
    Capture capture;
    CHECK_STREQ(escaped(capture, c.in), c.out);
  }
  Capture none;
  CHECK_STREQ(escaped(none, nullptr), "");
}

TEST(answers_are_the_interface_texts_on_one_line) {
  Capture c;
  answer_opening(c.out);
  answer_file_name_line(c.out, "app.cfg");
  answer_file_size_line(c.out, 812);
  answer_result_tail(c.out, 0, "");
  CHECK_STREQ(c.done(),
              "{\"cgi_res\":{\"file_name\" : \"app.cfg\",\"file_size\" : 812,"
              "\"errCode\": 0,\"message\":\"\"}}");

  struct { void (*write)(FILE *); const char *text; } tails[] = {
      {[](FILE *f) { answer_progress_tail(f, 0, 42); }, "\"errCode\": 0,\"rec_percent\": 42}}"},
      {[](FILE *f) { answer_no_progress_tail(f, 0); }, "\"errCode\": 0,\"rec_percent\": 0}}"},
      {[](FILE *f) { answer_holding_tail(f, 1, 101); },
       "\"errCode\": 1,\"rec_percent\": 101,\"message\": \"Before Firmware Upgrade\"}}"},
      {[](FILE *f) { answer_other_uploader_tail(f, 2, 200); },
       "\"errCode\": 2,\"rec_percent\": 200,\"message\": \"Firmware is Uploading\"}}"},
      {[](FILE *f) { answer_result_tail(f, 4, "Firmware file format error "); },
       "\"errCode\": 4,\"message\":\"Firmware file format error \"}}"},
      {[](FILE *f) { answer_file_name_line(f, "x\"y.img"); }, "\"file_name\" : \"x\\\"y.img\","},
  };
  for (auto &t : tails) {
    Capture capture;
    t.write(capture.out);
    CHECK_STREQ(capture.done(), t.text);
  }
}

TEST_MAIN()
