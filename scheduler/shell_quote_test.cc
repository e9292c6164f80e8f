/*
 * Compares the captured output of writeShellQuoted with the exact shell words expected.
 */
#include "shell_quote.h"

#include <string>

#include "captured_output.h"
#include "testlib.h"

static std::string quoted(const char *text) {
  return testlib::captured([text](FILE *out) { writeShellQuoted(out, text); });
}

TEST(every_word_is_single_quoted_and_quotes_are_escaped_outside) {
  CHECK_TEXT(quoted("plain"), "'plain'");
  // An empty word still needs its quotes, or the shell would see no argument.
  CHECK_TEXT(quoted(""), "''");
  CHECK_TEXT(quoted("it's"), "'it'\\''s'");
  CHECK_TEXT(quoted("''"), "''\\'''\\'''");
  CHECK_TEXT(quoted("$(touch /tmp/x) \"a\\b\" `c` ;|&"), "'$(touch /tmp/x) \"a\\b\" `c` ;|&'");
}

TEST_MAIN()
