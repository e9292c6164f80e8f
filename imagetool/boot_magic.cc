#include "boot_magic.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

int execmd_return(const char *command, const char *mode, char *word) {
  if (word) word[0] = '\0';
  // The tool ignores SIGPIPE for its own output; the commands get the
  // default back so that a pipeline ends as it does from any shell.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_DFL);
  FILE *pipe = popen(command, mode);
  std::signal(SIGPIPE, previous);
  if (!pipe) {
    std::perror("popen");
    return -1;
  }
  char line[1024];
  if (!std::fgets(line, sizeof line, pipe)) line[0] = '\0';
  int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  if (!word) return 0;

  const char *blanks = " \t\r\n";
  char *start = line + std::strspn(line, blanks);
  size_t len = std::strcspn(start, blanks);
  if (len >= CAPTURE_SIZE) {
    std::fprintf(stderr, "captured word too long (at most %d characters)\n", CAPTURE_SIZE - 1);
    return -1;
  }
  std::memcpy(word, start, len);
  word[len] = '\0';
  return 0;
}

bool shell_quote(const char *word, char *out, size_t cap) {
  size_t at = 0;
  auto put = [&](const char *text) {
    size_t len = std::strlen(text);
    if (at + len >= cap) return false;
    std::memcpy(out + at, text, len);
    at += len;
    return true;
  };
  if (!put("'")) return false;
  for (const char *p = word; *p; ++p) {
    char one[2] = {*p, '\0'};
    // A quote ends the quoted text, adds an escaped quote and reopens it.
    if (!put(*p == '\'' ? "'\\''" : one)) return false;
  }
  if (!put("'")) return false;
  out[at] = '\0';
  return true;
}

static const char kImage1Magic[] =
    "cat /tmp/app/image1.txt 2> /dev/null | grep 'magic number' | awk -F: '{print $2}'";
static const char kImage2Magic[] =
    "cat /tmp/app/image2.txt 2> /dev/null | grep 'magic number' | awk -F: '{print $2}'";

// The captured word reaches the shell as one quoted word, so nothing in an
// image text can start a command. An empty word adds no argument, as the
// command line always had it.
static void set_boot_magic(const char *word) {
  char quoted[CAPTURE_SIZE * 4 + 8];
  char command[sizeof quoted + 32];
  if (!word[0]) {
    quoted[0] = '\0';
  } else if (!shell_quote(word, quoted, sizeof quoted)) {
    return;
  }
  std::snprintf(command, sizeof command, "fw_setenv magic_number %s", quoted);
  execmd_return(command, "r", nullptr);
}

void check_magic_number() {
  char value[CAPTURE_SIZE];
  if (execmd_return("fw_printenv magic_number", "r", value) == 0) return;
  execmd_return(
      "fw_printsys bootpartition | grep bootpartition=  | awk '{sub(/bootpartition=/,\"\");print }'",
      "r", value);
  size_t len = std::strlen(value);
  if (len == 1 && (value[0] == '0' || value[0] == '1')) {
    execmd_return(value[0] == '0' ? kImage1Magic : kImage2Magic, "r", value);
    set_boot_magic(value);
  } else if (len == 1) {
    return;
  } else {
    execmd_return("fw_setsys bootpartition 0", "r", value);
    execmd_return(kImage1Magic, "r", value);
    set_boot_magic(value);
  }
}
