#include "json_escape.h"

#include "captured_text_test.h"
#include "lib/json_escape_cases.h"
#include "testlib.h"

static const char *escaped(const char *text) {
  return capturedText([text](FILE *out) { writeJsonEscaped(out, text); });
}

TEST(strings_are_escaped_by_the_shared_cases) {
  int cases = json_escape_cases::forEach([](const char *input, const char *expected, int line) {
    if (strcmp(escaped(input), expected) != 0) fprintf(stderr, "json_escape_cases.txt:%d differs\n", line);
    CHECK_STREQ(escaped(input), expected);
  });
  CHECK(cases > 0);
}

TEST_MAIN()
