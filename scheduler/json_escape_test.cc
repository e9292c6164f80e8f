/*
 * Runs writeJsonEscaped over each shared case and compares the text captured from its stream with
 * the expected one.
 */
#include "json_escape.h"

#include <string>

#include "captured_output.h"
#include "lib/json_escape_cases.h"
#include "testlib.h"

static std::string escaped(const char *text) {
  return testlib::captured([text](FILE *out) { writeJsonEscaped(out, text); });
}

TEST(strings_are_escaped_by_the_shared_cases) {
  int cases = json_escape_cases::forEach([](const char *input, const char *expected, int line) {
    std::string got = escaped(input);
    if (got != expected) fprintf(stderr, "json_escape_cases.txt:%d differs\n", line);
    CHECK_TEXT(got, expected);
  });
  // Without this, a run over zero cases would pass without checking anything.
  CHECK(cases > 0);
}

TEST_MAIN()
