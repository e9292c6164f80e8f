#include "upload/run_command.h"

#include <cstring>

#include "testlib.h"

TEST(first_line_and_exit_status) {
  struct {
    const char *command;
    int size, result;
    const char *line;
  } cases[] = {
      {"echo 1.0.3; echo second", 16, 0, "1.0.3"},
      // Output after the first line does not cost the command its exit status.
      {"echo first; head -c 300000 /dev/zero; exit 0", 16, 0, "first"},
      {"printf 'no line end'", 16, 0, "no line end"},
      {"echo 0123456789; exit 3", 5, -1, "0123"},
      {"true", 16, 0, ""},
      {"kill -9 $$", 16, -1, ""},
      // Work put in the background keeps the pipe: its first line is waited for.
      {"(sleep 1; echo late) &", 16, 0, "late"},
  };
  for (auto &c : cases) {
    char line[16] = "junk";
    CHECK_EQ(run_command_capture(c.command, "r", line, c.size), c.result);
    CHECK_STREQ(line, c.line);
  }
  char line[300];
  CHECK_EQ(run_command_capture("head -c 400 /dev/zero | tr '\\0' x", "r", line, sizeof line), 0);
  CHECK_EQ(strlen(line), 254);
  CHECK_EQ(run_command_capture("exit 0", "r", nullptr, 0), 0);
}

TEST(strip_one_line_end) {
  char a[] = "x\n\n", b[] = "", c[] = "y";
  strip_newline(a);
  strip_newline(b);
  strip_newline(c);
  strip_newline(nullptr);
  CHECK_STREQ(a, "x\n");
  CHECK_STREQ(b, "");
  CHECK_STREQ(c, "y");
}
TEST_MAIN()
