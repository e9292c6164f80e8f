#include "upload/run_command.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Work left in the background holding the output is not awaited once the
// shell has ended: its line and its exit status are what count.
TEST(background_holder_of_the_output_is_not_awaited) {
  struct {
    const char *command;
    int result;
  } cases[] = {
      {"sleep 30 & echo $!", 0},
      {"sleep 30 & echo $!; echo more; exit 3", -1},
      {"(sleep 30 & echo $!) &", 0},  // the line itself comes from the background
  };
  for (auto &c : cases) {
    time_t start = time(nullptr);
    char line[32] = "";
    CHECK_EQ(run_command_capture(c.command, "r", line, sizeof line), c.result);
    CHECK(time(nullptr) - start < 15);
    int holder = atoi(line);
    CHECK(holder > 1);
    if (holder > 1) kill(holder, SIGKILL);
  }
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
