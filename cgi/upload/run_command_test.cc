#include "upload/run_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "testlib.h"

namespace {

// A scratch folder in the working directory (the build's), not under /tmp.
char scratch[] = "run_command_testXXXXXX";

std::string scratch_path(const char *name) { return std::string(scratch) + "/" + name; }

// The process id that a command wrote into a file of the scratch folder, or 0.
int recorded_pid(const char *name) {
  FILE *file = fopen(scratch_path(name).c_str(), "r");
  int pid = 0;
  if (file) {
    if (fscanf(file, "%d", &pid) != 1) pid = 0;
    fclose(file);
  }
  return pid;
}

// Whether process pid still runs: a killed process whose parent is init
// may stay a zombie ("Z") for a while.
bool exists(int pid) {
  if (pid <= 1) return false;
  char path[64], stat[512] = "";
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *file = fopen(path, "r");
  if (!file) return false;
  size_t got = fread(stat, 1, sizeof stat - 1, file);
  fclose(file);
  stat[got] = '\0';
  const char *end_of_name = strrchr(stat, ')');
  return end_of_name && end_of_name[1] == ' ' && end_of_name[2] != 'Z' && end_of_name[2] != 'X';
}

}  // namespace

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

// Work left in the background is not awaited once the line has come and the
// shell has ended: the line and the exit status count, and whatever is
// still running is ended with the capture, also a process that left the
// command's session.
TEST(what_the_shell_leaves_running_ends_with_the_capture) {
  struct {
    const char *command;
    int result;
  } cases[] = {
      {"sleep 30 & echo $!", 0},
      {"sleep 30 & echo $!; echo more; exit 3", -1},
      {"(sleep 30 & echo $!) &", 0},  // the line itself comes from the background
      {"setsid sh -c 'echo $$; exec sleep 30' &", 0},
      {"setsid sh -c 'echo $$; exec sleep 30 > /dev/null' & sleep 0.2", 0},
      // Without its environment, its parent ended at once: where the
      // runner is not handed orphans, only the output it holds names it.
      {"env -i setsid sh -c 'echo $$; exec sleep 30' &", 0},
  };
  for (auto &c : cases) {
    time_t start = time(nullptr);
    char line[32] = "";
    CHECK_EQ(run_command_capture(c.command, "r", line, sizeof line), c.result);
    CHECK(time(nullptr) - start < 15);
    int holder = atoi(line);
    CHECK(holder > 1);
    CHECK(!exists(holder));
    if (exists(holder)) kill(holder, SIGKILL);
  }
}

// At the bound everything the command started is killed, also what left
// its process group or session; the capture fails.
TEST(the_bound_ends_everything_the_command_started) {
  std::string record = scratch_path("escaped");
  std::string command = "setsid sh -c 'echo $$ > " + record + "; exec sleep 30'; echo never";
  std::string in_background = "(setsid sh -c 'echo $$ > " + record + "2; exec sleep 30' &); sleep 30";
  // No environment, no output: known only as the child of the shell.
  std::string bare =
      "env -i setsid sh -c 'echo $$ > " + record + "; exec sleep 30 > /dev/null'; echo never";
  for (command_wait wait : {UNTIL_SHELL_ENDS, UNTIL_ALL_END}) {
    for (const std::string &text : {command, in_background, bare}) {
      unlink(record.c_str());
      unlink((record + "2").c_str());
      time_t start = time(nullptr);
      char line[32] = "junk";
      // Long enough for three programs to start on a loaded machine.
      CHECK_EQ(run_command_within(text.c_str(), line, sizeof line, wait, 2000), COMMAND_CUT_OFF);
      CHECK(time(nullptr) - start < 10);
      CHECK_STREQ(line, "");
      int escaped = recorded_pid("escaped");
      if (!escaped) escaped = recorded_pid("escaped2");
      CHECK(escaped > 1);
      CHECK(!exists(escaped));
      if (exists(escaped)) kill(escaped, SIGKILL);
    }
  }
}

// A runner whose process dies (killed in the middle of an image check)
// leaves nothing of the command running.
TEST(what_the_command_started_ends_with_the_runner) {
  std::string record = scratch_path("orphaned");
  std::string command = "(setsid sh -c 'echo $$ > " + record + "; exec sleep 30' &); sleep 30";
  unlink(record.c_str());
  pid_t runner = fork();
  if (runner == 0) {
    run_command_capture(command.c_str(), "r", nullptr, 0);
    _exit(0);
  }
  int started = 0;
  for (int i = 0; i < 500 && !started; ++i) {
    usleep(20000);
    started = recorded_pid("orphaned");
  }
  CHECK(started > 1);
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);
  for (int i = 0; i < 250 && exists(started); ++i) usleep(20000);
  CHECK(!exists(started));
  if (exists(started)) kill(started, SIGKILL);
}

// Waiting to the end: background work that prints its line early is
// awaited until it has done the rest; nothing of it outlives the bound.
TEST(waiting_to_the_end_awaits_the_background_work) {
  std::string done = scratch_path("done");
  std::string command = "(echo header; sleep 1; echo rest > " + done + ") & ";
  unlink(done.c_str());
  char line[32] = "";
  CHECK_EQ(run_command_to_end(command.c_str(), line, sizeof line), 0);
  CHECK_STREQ(line, "header");
  CHECK(access(done.c_str(), F_OK) == 0);
  // The same command captured as usual is not awaited past its line.
  unlink(done.c_str());
  CHECK_EQ(run_command_capture(command.c_str(), "r", line, sizeof line), 0);
  CHECK_STREQ(line, "header");
  sleep(2);
  CHECK(access(done.c_str(), F_OK) != 0);
  // Past the bound: killed, and failed.
  std::string slow = "(echo header; sleep 30; echo rest > " + done + ") & ";
  time_t start = time(nullptr);
  CHECK_EQ(run_command_within(slow.c_str(), line, sizeof line, UNTIL_ALL_END, 700), COMMAND_CUT_OFF);
  CHECK(time(nullptr) - start < 10);
  unlink(done.c_str());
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

int main() {
  if (!mkdtemp(scratch)) return 1;
  int status = testlib::run_all();
  for (const char *name : {"escaped", "escaped2", "done", "orphaned"}) unlink(scratch_path(name).c_str());
  rmdir(scratch);
  return status;
}
