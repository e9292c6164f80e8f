// The two texts the progress reset reads from others: the names in /tmp/cgi
// (any process may put a file there) and the /proc/<pid>/stat of a writer
// (whose name in parentheses the process itself chose). The input is both.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "request/progress_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::string text((const char *)data, size);
  int pid = temp_file_pid(text.c_str());
  if (pid < 0) abort();
  // A pid is only ever read from the prefix and digits alone.
  if (pid > 0) {
    const char *digits = text.c_str() + strlen("cgic_progress.");
    if (strncmp(text.c_str(), "cgic_progress.", strlen("cgic_progress.")) != 0 ||
        strspn(digits, "0123456789") != strlen(digits) || atoll(digits) != pid)
      abort();
  }
  int ended = stat_shows_ended(text.c_str());
  if (ended != 0 && ended != 1) abort();
  return 0;
}
