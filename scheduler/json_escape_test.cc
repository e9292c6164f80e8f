#include "json_escape.h"

#include "captured_text_test.h"
#include "testlib.h"

static const char *escaped(const char *text) {
  return capturedText([text](FILE *out) { writeJsonEscaped(out, text); });
}

TEST(quotes_backslashes_and_control_characters_are_escaped) {
  CHECK_STREQ(escaped("plain 00:11"), "plain 00:11");
  CHECK_STREQ(escaped("a\"b\\c"), "a\\\"b\\\\c");
  CHECK_STREQ(escaped("\n\r\t\b\f"), "\\n\\r\\t\\b\\f");
  CHECK_STREQ(escaped("\x01\x1f"), "\\u0001\\u001f");
  CHECK_STREQ(escaped("/ caf\xc3\xa9 \x7f"), "/ caf\xc3\xa9 \x7f");
}

TEST_MAIN()
