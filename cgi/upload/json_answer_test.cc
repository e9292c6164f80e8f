/*
 * Compares what the answer writers put on a stream with the exact text expected; testlib::captured
 * supplies the stream and returns the written text. One test runs the shared escaping cases
 * through the string writer. The other joins the pieces into a whole answer, then checks single
 * pieces on their own.
 */
#include "upload/json_answer.h"

#include <cstdio>
#include <string>

#include "captured_output.h"
#include "lib/json_escape_cases.h"
#include "testlib.h"

namespace {

std::string escaped(const char *text) {
  return testlib::captured([&](FILE *out) { write_json_string_body(out, text); });
}

}  // namespace

// The cases that Tasktimer's escaper passes too: both programs write
// strings that always parse and read alike.
TEST(string_bodies_follow_the_shared_escaping_cases) {
  int cases = json_escape_cases::forEach([](const char *input, const char *expected, int line) {
    std::string got = escaped(input);
    // The line number points to the failing case in the list, which the comparison below does not
    // tell.
    if (got != expected) fprintf(stderr, "json_escape_cases.txt:%d differs\n", line);
    CHECK_TEXT(got, expected);
  });
  // A list without cases would otherwise pass with nothing compared.
  CHECK(cases > 0);
  CHECK_TEXT(escaped(nullptr), "");
}

TEST(answers_are_the_interface_texts_on_one_line) {
  std::string upload = testlib::captured([](FILE *out) {
    answer_opening(out);
    answer_file_name_line(out, "app.cfg");
    answer_file_size_line(out, 812);
    answer_result_tail(out, 0, "");
  });
  CHECK_TEXT(upload,
             "{\"cgi_res\":{\"file_name\" : \"app.cfg\",\"file_size\" : 812,"
             "\"errCode\": 0,\"message\":\"\"}}");

  // The lambdas capture nothing, so they convert to plain function pointers, each fixing the
  // arguments of one call. The expected texts are fragments, not whole JSON, because no opening is
  // written.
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
  for (auto &t : tails) CHECK_TEXT(testlib::captured(t.write), t.text);
}

TEST_MAIN()
