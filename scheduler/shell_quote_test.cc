#include "shell_quote.h"

#include <stdlib.h>

#include "testlib.h"

static const char *quoted(const char *text) {
  static char copy[256];
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  writeShellQuoted(out, text);
  fclose(out);
  snprintf(copy, sizeof copy, "%s", buffer);
  free(buffer);
  return copy;
}

TEST(every_word_is_single_quoted_and_quotes_are_escaped_outside) {
  CHECK_STREQ(quoted("plain"), "'plain'");
  CHECK_STREQ(quoted(""), "''");
  CHECK_STREQ(quoted("it's"), "'it'\\''s'");
  CHECK_STREQ(quoted("''"), "''\\'''\\'''");
  CHECK_STREQ(quoted("$(touch /tmp/x) \"a\\b\" `c` ;|&"), "'$(touch /tmp/x) \"a\\b\" `c` ;|&'");
}

TEST_MAIN()
