#include "request/progress_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "device/device_file.h"
#include "device/device_paths.h"
#include "request/ascii_text.h"

// The new line is written to a file of this process in /tmp/cgi and renamed
// over the progress file: a poller sees the old line or the new one, never
// an empty file.
void write_progress_file(int percent) {
  static char temp_path[64];
  if (!temp_path[0]) snprintf(temp_path, sizeof temp_path, "%s.%d", PROGRESS_FILE_PATH, (int)getpid());
  int fd = open_device_file(temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  char line[16];
  int length = snprintf(line, sizeof line, "%d\n", percent);
  int written = write_all(fd, line, (size_t)length);
  if (close(fd) != 0 || written != 0 || rename(temp_path, PROGRESS_FILE_PATH) != 0)
    unlink(temp_path);
}

// A process has ended when it is gone or a zombie: either way it will never
// rename its temporary file. /proc/<pid>/stat gives the state after the
// name in parentheses, which may itself hold blanks and parentheses.
static int process_has_ended(int pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return 1;
  char path[32];
  snprintf(path, sizeof path, PROCESS_STAT_FORMAT, pid);
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  char stat[512];
  size_t got = fread(stat, 1, sizeof stat - 1, file);
  fclose(file);
  stat[got] = '\0';
  return stat_shows_ended(stat);
}

int stat_shows_ended(const char *stat) {
  const char *name_end = strrchr(stat, ')');
  return name_end && name_end[1] == ' ' && (name_end[2] == 'Z' || name_end[2] == 'X');
}

int temp_file_pid(const char *name) {
  static const char prefix[] = PROGRESS_FILE_NAME ".";
  if (!text_has_prefix(name, prefix)) return 0;
  const char *digits = name + sizeof prefix - 1;
  long long pid = 0;
  for (const char *c = digits; *c; ++c) {
    if (*c < '0' || *c > '9' || pid > INT_MAX / 10) return 0;
    pid = pid * 10 + (*c - '0');
  }
  return digits[0] && pid <= INT_MAX ? (int)pid : 0;
}

void reset_progress_file() {
  write_progress_file(0);
  DIR *dir = opendir(CGI_STATE_DIR);
  if (!dir) return;
  int own = (int)getpid();
  while (struct dirent *entry = readdir(dir)) {
    int pid = temp_file_pid(entry->d_name);
    if (pid <= 0 || pid == own || !process_has_ended(pid)) continue;
    char path[300];
    snprintf(path, sizeof path, "%s/%s", CGI_STATE_DIR, entry->d_name);
    unlink(path);
  }
  closedir(dir);
}

int cancel_requested() { return access(CANCEL_FILE_PATH, R_OK) == 0; }

// Single precision throughout, as the pollers have always seen it; a product
// beyond the int range saturates. For a body of 200 bytes or less the
// estimated upload size is 0 or negative and the formula would divide by
// zero or count below 0: the percentage is then 0 until the field's first
// byte is stored and 100 from there on, so the poller sees the field arrive
// and that one change is when the cancel file is tested.
int upload_percentage(int n, int upload_size) {
  if (upload_size <= 0) return n > 0 ? 100 : 0;
  float product = (float)n / (float)upload_size * 100.0f;
  if (product >= 2147483648.0f) return INT_MAX;
  return (int)product;
}

// The percentage never falls as n grows (each step of the formula is
// monotonic), so the next change is found by bisection.
int next_percentage_change(int n, int upload_size, int limit) {
  int current = upload_percentage(n, upload_size);
  if (n >= limit || upload_percentage(limit, upload_size) == current) return limit + 1;
  int low = n, high = limit;  // percentage(low) == current, percentage(high) != current
  while (high - low > 1) {
    int mid = low + (high - low) / 2;
    if (upload_percentage(mid, upload_size) == current)
      low = mid;
    else
      high = mid;
  }
  return high;
}
