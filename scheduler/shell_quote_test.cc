#include "shell_quote.h"

#include "captured_text_test.h"
#include "testlib.h"

static const char *quoted(const char *text) {
  return capturedText([text](FILE *out) { writeShellQuoted(out, text); });
}

TEST(every_word_is_single_quoted_and_quotes_are_escaped_outside) {
  CHECK_STREQ(quoted("plain"), "'plain'");
  CHECK_STREQ(quoted(""), "''");
  CHECK_STREQ(quoted("it's"), "'it'\\''s'");
  CHECK_STREQ(quoted("''"), "''\\'''\\'''");
  CHECK_STREQ(quoted("$(touch /tmp/x) \"a\\b\" `c` ;|&"), "'$(touch /tmp/x) \"a\\b\" `c` ;|&'");
}

TEST_MAIN()
