// Runs real programs through the execution core: the host's /bin/sh and its
// tools (under qemu the MIPS test starts them natively).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "captured_output.h"
#include "testlib.h"
#include "ztsystemexec.h"

static CHR1 sh_path[] = "/bin/sh";

// Runs a shell script through the core; $0 is "sh".
static INT4 run_sh(const CHR1 *input, UINT4 len, CHR1 *output, const char *script) {
  CHR1 *argv[] = {(CHR1 *)"sh", (CHR1 *)"-c", (CHR1 *)script, nullptr};
  return Zt_System_Exec_Process_Proto(input, len, output, sh_path, argv);
}

// A script that prints n bytes "abc...zabc..." without a newline.
static const char *print_bytes(int n) {
  static char script[128];
  snprintf(script, sizeof script,
           "awk 'BEGIN { for (i = 0; i < %d; i++) printf \"%%c\", 97 + i %% 26 }'", n);
  return script;
}

static bool is_pattern(const char *text, size_t n) {
  if (strlen(text) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (text[i] != (char)('a' + i % 26)) return false;
  return true;
}

TEST(exit_codes_pass_through) {
  struct { const char *script; INT4 code; } cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 7", 7}, {"exit 255", 255},
  };
  for (const auto &c : cases) CHECK_EQ(run_sh(nullptr, 0, nullptr, c.script), c.code);
}

// Pieces of 63 bytes are kept while their total stays below the limit.
TEST(output_is_kept_in_whole_pieces_below_the_limit) {
  struct { int printed; UINT4 limit; size_t kept; } cases[] = {
      {1030, 1024, 1008},  // the 17th piece would reach 1024
      {1020, 1024, 1020},
      {1023, 1024, 1023},
      {1024, 1024, 1008},
      {63, 64, 63},
      {64, 64, 63},
      {63, 63, 0},
      {100000, 1024, 1008},  // more than a pipe holds: read to its end
  };
  static CHR1 out[1024];
  for (const auto &c : cases) {
    memset(out, 'x', sizeof out);
    CHECK_EQ(run_sh(nullptr, c.limit, out, print_bytes(c.printed)), 0);
    if (!is_pattern(out, c.kept))
      fprintf(stderr, "printed %d, limit %u: kept %zu\n", c.printed,
              (unsigned)c.limit, strnlen(out, sizeof out));
    CHECK(is_pattern(out, c.kept));
  }
}

TEST(output_captures_stderr_and_ends_at_a_nul) {
  CHR1 out[64];
  CHECK_EQ(run_sh(nullptr, sizeof out, out, "echo out; echo err >&2"), 0);
  CHECK_STREQ(out, "out\nerr\n");
  CHECK_EQ(run_sh(nullptr, sizeof out, out, "printf 'ab\\000cd'"), 0);
  CHECK_STREQ(out, "ab");
  // With a length of 0 nothing is stored.
  strcpy(out, "untouched");
  CHECK_EQ(run_sh(nullptr, 0, out, "echo out"), 0);
  CHECK_STREQ(out, "untouched");
}

TEST(input_reaches_the_program_then_end_of_file) {
  CHR1 out[64];
  CHECK_EQ(run_sh("line 1\nline 2", sizeof out, out, "cat; echo '<eof>'"), 0);
  CHECK_STREQ(out, "line 1\nline 2<eof>\n");
  CHECK_EQ(run_sh("", sizeof out, out, "cat; echo '<eof>'"), 0);
  CHECK_STREQ(out, "<eof>\n");
}

// A program that never reads its input must not end the caller by SIGPIPE.
TEST(undelivered_input_is_ignored) {
  static CHR1 input[300000];
  memset(input, 'i', sizeof input - 1);
  CHR1 *argv[] = {(CHR1 *)"sh", (CHR1 *)"-c", (CHR1 *)"exit 4", nullptr};
  CHECK_EQ(Zt_System_Exec_Process_Write(input, sh_path, argv), 4);
  sigset_t pending;
  sigpending(&pending);
  CHECK(!sigismember(&pending, SIGPIPE));
}

TEST(unwanted_output_goes_to_dev_null) {
  char dir[] = "/tmp/execd_test.XXXXXX";
  CHECK(mkdtemp(dir) != nullptr);
  char file[64];
  snprintf(file, sizeof file, "%s/fds", dir);
  // readlink looks at the descriptors of the shell the core started, from
  // a command substitution that leaves them alone.
  CHR1 *argv[] = {(CHR1 *)"sh", (CHR1 *)"-c",
                  (CHR1 *)"fds=$(readlink /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" >\"$0\"",
                  file, nullptr};
  CHECK_EQ(Zt_System_Exec_Process(sh_path, argv), 0);
  CHECK_TEXT(testlib::file_text(file), "/dev/null\n/dev/null\n");
  unlink(file);
  rmdir(dir);
}

TEST(signal_and_unstartable_programs) {
  CHR1 out[64];
  strcpy(out, "before");
  CHECK_EQ(run_sh(nullptr, sizeof out, out, "echo partial; kill -9 $$"), -1);
  CHECK_STREQ(out, "before");  // left as it was

  CHR1 *argv[] = {(CHR1 *)"x", nullptr};
  CHECK_EQ(Zt_System_Exec_Process((CHR1 *)"/etc/passwd", argv), -1);  // not executable
  CHECK_EQ(Zt_System_Exec_Process((CHR1 *)"/nonexistent/prog", argv), -1);
  CHECK_EQ(Zt_System_Exec_Process((CHR1 *)"/", argv), 255);  // execv fails
}

TEST(wrappers_refuse_missing_arguments) {
  CHR1 out[8];
  CHR1 *argv[] = {(CHR1 *)"true", nullptr};
  CHR1 true_path[] = "/bin/true";
  CHECK_EQ(Zt_System_Exec_Process(nullptr, argv), -1);
  CHECK_EQ(Zt_System_Exec_Process(true_path, nullptr), -1);
  CHECK_EQ(Zt_System_Exec_Process_Write(nullptr, true_path, argv), -1);
  CHECK_EQ(Zt_System_Exec_Process_Read(0, out, true_path, argv), -1);
  CHECK_EQ(Zt_System_Exec_Process_Read(sizeof out, nullptr, true_path, argv), -1);
  CHECK_EQ(Zt_System_Exec_Process_Proto(nullptr, 0, nullptr, nullptr, argv), -1);
  CHECK_EQ(Zt_System_Exec_Process(true_path, argv), 0);
  CHECK_EQ(Zt_System_Exec_Process_Read(sizeof out, out, true_path, argv), 0);
  CHECK_STREQ(out, "");
}

TEST_MAIN()
