#include "boot_magic.h"
#include "command_capture.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "testlib.h"

TEST(first_word_of_the_first_line) {
  char word[CAPTURE_SIZE] = "stale";
  CHECK_EQ(execmd_return("printf '  0x09600001 rest\\nsecond\\n'", "r", word), 0);
  CHECK_STREQ(word, "0x09600001");
  CHECK_EQ(execmd_return("printf ''", "r", word), 0);
  CHECK_STREQ(word, "");
  CHECK_EQ(execmd_return("true", "r", nullptr), 0);
}

TEST(failing_command_gives_minus_one_and_no_word) {
  char word[CAPTURE_SIZE] = "stale";
  CHECK_EQ(execmd_return("echo value; exit 3", "r", word), -1);
  CHECK_STREQ(word, "");
}

TEST(a_word_too_long_for_the_buffer_is_refused) {
  char word[CAPTURE_SIZE];
  char command[400];
  std::snprintf(command, sizeof command, "printf '%%0%dd\\n' 0", CAPTURE_SIZE);
  CHECK_EQ(execmd_return(command, "r", word), -1);
  CHECK_STREQ(word, "");
  std::snprintf(command, sizeof command, "printf '%%0%dd\\n' 0", CAPTURE_SIZE - 1);
  CHECK_EQ(execmd_return(command, "r", word), 0);
  CHECK_EQ(std::strlen(word), (size_t)CAPTURE_SIZE - 1);
}

TEST(output_is_read_to_its_end) {
  // A reader that stopped after one line would end the pipeline's writer
  // with a closed pipe, and the command would count as failed.
  char word[CAPTURE_SIZE];
  CHECK_EQ(execmd_return("i=0; while [ $i -lt 3000 ]; do echo word$i; i=$((i+1)); done", "r", word),
           0);
  CHECK_STREQ(word, "word0");
}

namespace {
// Whether the process `pid` has ended. One killed whose reaper is another
// process (the system's first, where this one cannot be the reaper) shows
// as a zombie, or not at all, a moment later. One still running is killed,
// so that a failing test leaves nothing behind.
bool gone(long pid) {
  if (pid <= 0) return false;
  for (int tries = 0; tries < 200; ++tries) {
    if (kill((pid_t)pid, 0) != 0 && errno == ESRCH) return true;
    char path[64], text[512] = "";
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    if (FILE *f = std::fopen(path, "r")) {
      size_t n = std::fread(text, 1, sizeof text - 1, f);
      text[n] = '\0';
      std::fclose(f);
    }
    const char *end = std::strrchr(text, ')');
    if (end && end[1] == ' ' && end[2] == 'Z') return true;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill((pid_t)pid, SIGKILL);
  return false;
}
}  // namespace

TEST(a_background_holder_of_the_output_is_not_waited_for_but_ended) {
  char line[64];
  CHECK_EQ(run_capture("echo word; sleep 3 2>/dev/null &", line, sizeof line, 10000), 0);
  CHECK_STREQ(line, "word");
  CHECK_EQ(run_capture("sleep 400 2>/dev/null & echo $!", line, sizeof line, 10000), 0);
  CHECK(gone(std::atol(line)));
}

TEST(a_no_is_told_apart_from_a_failed_read) {
  struct {
    const char *command;
    capture_result want;
  } cases[] = {
      {"exit 0", CAPTURE_DONE},
      {"echo x; exit 1", CAPTURE_REFUSED},
      {"exit 125", CAPTURE_REFUSED},
      {"exit 126", CAPTURE_FAILED},
      {"no-such-command-anywhere 2>/dev/null", CAPTURE_FAILED},
      {"kill -9 $$", CAPTURE_FAILED},
      {"{ sh -c 'kill -SEGV $$'; } 2>/dev/null", CAPTURE_FAILED},  // the outer shell exits with 139
      {"sleep 400", CAPTURE_FAILED},
  };
  for (auto &c : cases) {
    char line[64];
    capture_result got = run_capture(c.command, line, sizeof line, 300);
    if (got != c.want) std::fprintf(stderr, "  command: %s\n", c.command);
    CHECK_EQ(got, c.want);
  }
}

TEST(a_command_that_outlasts_the_bound_fails) {
  char line[64];
  CHECK_EQ(run_capture("echo early; exec sleep 3 2>/dev/null", line, sizeof line, 200), -1);
  CHECK_STREQ(line, "early");
  CHECK_EQ(run_capture("echo not kept", nullptr, 0, 1000), 0);
  CHECK_EQ(run_capture("printf 0123456789", line, 4, 1000), 0);
  CHECK_STREQ(line, "012");
  CHECK_EQ(run_capture("kill -9 $$", line, sizeof line, 1000), -1);
}

// The shell's pid, a background pipeline's last command and a command in a
// session of its own (out of the shell's process group) are printed on the
// first line; then the shell waits past the bound. Once the capture is over,
// none of them may be left.
TEST(a_capture_past_its_bound_ends_everything_it_started) {
  char line[128];
  CHECK_EQ(run_capture("sleep 400 | sleep 400 & a=$!; setsid sleep 400 & b=$!; "
                       "echo $$ $a $b; sleep 400",
                       line, sizeof line, 300),
           -1);
  long pids[3] = {0, 0, 0};
  CHECK_EQ(std::sscanf(line, "%ld %ld %ld", &pids[0], &pids[1], &pids[2]), 3);
  for (long pid : pids) CHECK(gone(pid));
}

// Each hostile word must come back from the shell unchanged, as one word.
TEST(quoted_words_reach_the_shell_as_they_are) {
  const char *words[] = {"0x09600001", "a'b", "'", "''", "$(echo${IFS}x)", "`id`",
                         ";touch${IFS}/nonexistent/x", "a\\b", "$HOME", "*"};
  for (const char *w : words) {
    char quoted[CAPTURE_SIZE * 4 + 8], command[sizeof quoted + 32], back[CAPTURE_SIZE];
    CHECK(shell_quote(w, quoted, sizeof quoted));
    std::snprintf(command, sizeof command, "printf '%%s\\n' %s", quoted);
    CHECK_EQ(execmd_return(command, "r", back), 0);
    CHECK_STREQ(back, w);
  }
  char small[4];
  CHECK(!shell_quote("abc", small, sizeof small));
  CHECK(shell_quote("a", small, sizeof small));
}

TEST_MAIN()
