#include "upload/run_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "upload/command_reaper.h"

void strip_newline(char *text) {
  if (!text || !text[0]) return;
  size_t length = strlen(text);
  if (text[length - 1] == '\n') text[length - 1] = '\0';
}

namespace {

// The reaper is given this long past the bound to end what the command left
// (looking through /proc may take a while on a busy system) before it is
// killed itself.
enum { REAPER_GRACE_MS = 5000 };

struct first_line {
  char text[COMMAND_LINE_SIZE];
  int length;
  int complete;  // a line end came, or COMMAND_LINE_SIZE - 1 characters did
};

void take_output(first_line *line, const char *data, ssize_t count) {
  for (ssize_t i = 0; i < count && !line->complete; ++i) {
    line->text[line->length++] = data[i];
    if (data[i] == '\n' || line->length == COMMAND_LINE_SIZE - 1) line->complete = 1;
  }
}

struct command_watch {
  first_line first;
  int output_open;
  int verdict_open;
  char verdict;  // the shell's verdict, 0 until it came
  int time_up;   // the bound passed with the command still running
};

// Reads what is ready on the command's output and verdict pipes; 0 when
// nothing came within wait_ms.
void read_ready(const reaped_command *command, command_watch *watch, int wait_ms) {
  struct pollfd ready[2] = {{command->verdict, POLLIN, 0}, {command->output, POLLIN, 0}};
  nfds_t count = watch->output_open ? 2 : 1;
  if (poll(ready, count, wait_ms) <= 0) return;  // EINTR: the caller's loop polls again
  if (watch->output_open && ready[1].revents) {
    // Output past the first line is read and dropped, so that a command
    // that prints more is not ended by SIGPIPE.
    char data[4096];
    ssize_t got = read(command->output, data, sizeof data);
    if (got > 0)
      take_output(&watch->first, data, got);
    else if (got == 0 || errno != EINTR)
      watch->output_open = 0;
  }
  if (ready[0].revents) {
    char verdicts[4];
    ssize_t got = read(command->verdict, verdicts, sizeof verdicts);
    for (ssize_t i = 0; i < got; ++i) {
      if (verdicts[i] == VERDICT_TIME_UP)
        watch->time_up = 1;
      else if (!watch->verdict)
        watch->verdict = verdicts[i];
    }
    if (got == 0 || (got < 0 && errno != EINTR)) watch->verdict_open = 0;
  }
}

}  // namespace

int run_command_within(const char *command, char *line, int line_size, command_wait wait,
                       int limit_ms) {
  if (line && line_size > 0) line[0] = '\0';
  long long deadline = monotonic_ms() + limit_ms;
  reaped_command started;
  if (start_reaped_command(command, deadline, &started) != 0) {
    perror("popen");
    return -1;
  }
  command_watch watch = {};
  watch.output_open = watch.verdict_open = 1;
  int asked_to_end = 0;
  long long give_up = deadline + REAPER_GRACE_MS;
  // The reaper's verdict pipe ends when it has ended, with everything the
  // command started; after it only a first line still on its way is read.
  while (watch.verdict_open || (watch.output_open && !watch.first.complete)) {
    if (wait == UNTIL_SHELL_ENDS && !asked_to_end && watch.verdict &&
        (watch.first.complete || !watch.output_open)) {
      kill(started.reaper, SIGTERM);
      asked_to_end = 1;
    }
    long long left = give_up - monotonic_ms();
    if (left <= 0) break;
    read_ready(&started, &watch, (int)left);
  }
  if (watch.verdict_open) kill(started.reaper, SIGKILL);
  close(started.output);
  close(started.verdict);
  int status = 0;
  while (waitpid(started.reaper, &status, 0) < 0 && errno == EINTR) {
  }
  if (watch.time_up) return COMMAND_CUT_OFF;
  if (watch.verdict != VERDICT_SHELL_OK && watch.verdict != VERDICT_SHELL_FAILED) return -1;
  if (line && line_size > 0 && watch.first.length > 0) {
    watch.first.text[watch.first.length] = '\0';
    strip_newline(watch.first.text);
    snprintf(line, (size_t)line_size, "%s", watch.first.text);
  }
  return watch.verdict == VERDICT_SHELL_OK ? 0 : -1;
}

int run_command_capture(const char *command, const char *mode, char *line, int line_size) {
  (void)mode;  // always "r": the command's output is read
  int ran = run_command_within(command, line, line_size, UNTIL_SHELL_ENDS, COMMAND_TIME_LIMIT_MS);
  return ran == 0 ? 0 : -1;
}

int run_command_to_end(const char *command, char *line, int line_size) {
  int ran = run_command_within(command, line, line_size, UNTIL_ALL_END, COMMAND_TIME_LIMIT_MS);
  return ran == 0 ? 0 : -1;
}
