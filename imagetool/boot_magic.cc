#include "boot_magic.h"

#include <cstdio>
#include <cstring>

#include "command_capture.h"
#include "tool_message.h"

// execmd_return with the capture's whole result, so that a command's "no"
// (CAPTURE_REFUSED) is told apart from a read that gave no answer. A word
// too long for `word` is a failed read.
static capture_result capture_word(const char *command, char *word) {
  if (word) word[0] = '\0';
  char line[1024];
  capture_result r = run_capture(command, line, sizeof line, command_wait_ms);
  if (r != CAPTURE_DONE || !word) return r;

  const char *blanks = " \t\r\n";
  char *start = line + std::strspn(line, blanks);
  size_t len = std::strcspn(start, blanks);
  if (len >= CAPTURE_SIZE) {
    tool_message("captured word too long (at most %d characters)\n", CAPTURE_SIZE - 1);
    return CAPTURE_FAILED;
  }
  std::memcpy(word, start, len);
  word[len] = '\0';
  return CAPTURE_DONE;
}

int execmd_return(const char *command, const char *mode, char *word) {
  if (word) word[0] = '\0';
  // Only reading a command's output is asked of it, as with popen's "r".
  if (std::strcmp(mode, "r") != 0) return -1;
  return capture_word(command, word) == CAPTURE_DONE ? 0 : -1;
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

// A command that failed gives no word to act on: the boot environment is
// never written from a failed read, so nothing more is done. Only a "no" of
// fw_printenv says that the variable is missing; one that gave no answer
// (still running at the bound, ended by a signal, not found) says nothing,
// and the variable it may well hold is left alone.
void check_magic_number() {
  char value[CAPTURE_SIZE];
  if (capture_word("fw_printenv magic_number", value) != CAPTURE_REFUSED) return;
  if (capture_word(
          "fw_printsys bootpartition | grep bootpartition=  | awk '{sub(/bootpartition=/,\"\");print }'",
          value) != CAPTURE_DONE)
    return;
  size_t len = std::strlen(value);
  const char *image_magic = kImage1Magic;
  if (len == 1 && (value[0] == '0' || value[0] == '1')) {
    if (value[0] == '1') image_magic = kImage2Magic;
  } else if (len == 1) {
    return;
  } else if (capture_word("fw_setsys bootpartition 0", value) == CAPTURE_FAILED) {
    // Its "no" is not looked at; but one cut off at the bound may have left
    // the system environment half-written, and the check goes no further.
    return;
  }
  if (capture_word(image_magic, value) != CAPTURE_DONE) return;
  set_boot_magic(value);
}
