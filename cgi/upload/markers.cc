#include "upload/markers.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "request/cgi_env.h"
#include "request/progress_file.h"

enum { MARKER_LINE_SIZE = 256 };

void mark_upload_started() {
  FILE *file = fopen(UPLOAD_MARKER_PATH, "w");
  if (!file) return;
  fprintf(file, "[port: %s] %s%d", cgi_env.server_port, UPLOAD_MARKER_OWN_TEXT, (int)getpid());
  fclose(file);
}

int clear_upload_marker() {
  if (access(UPLOAD_MARKER_PATH, R_OK) != 0) return -1;
  return remove(UPLOAD_MARKER_PATH) == 0 ? 0 : -1;
}

int upgrade_is_holding() { return access(HOLDING_MARKER_PATH, R_OK) == 0; }

static void remove_marker_and_progress() {
  remove(UPLOAD_MARKER_PATH);
  remove(PROGRESS_FILE_PATH);
}

enum uploader_state { UPLOADER_GONE, NOT_DATA_CGI, DATA_CGI_RUNNING, DATA_CGI_STUCK, STATUS_UNREADABLE };

// Reads /proc/<pid>/status: a data.cgi process is stuck when its state is
// neither running nor sleeping (a zombie, stopped, or in disk sleep).
static uploader_state read_uploader_state(int pid) {
  char path[32];
  snprintf(path, sizeof path, "/proc/%d", pid);
  if (access(path, R_OK) != 0) return UPLOADER_GONE;
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  if (access(path, R_OK) != 0) return STATUS_UNREADABLE;
  FILE *file = fopen(path, "r");
  if (!file) return STATUS_UNREADABLE;
  int is_data_cgi = 0, stuck = 0;
  char line[MARKER_LINE_SIZE];
  while (fgets(line, sizeof line, file)) {
    if (strstr(line, "Name:") && strstr(line, "data.cgi")) is_data_cgi = 1;
    if (strstr(line, "State:") && !strstr(line, "running") && !strstr(line, "sleeping")) stuck = 1;
  }
  fclose(file);
  if (!is_data_cgi) return NOT_DATA_CGI;
  return stuck ? DATA_CGI_STUCK : DATA_CGI_RUNNING;
}

// A live uploader passes through disk sleep for a moment whenever it waits
// on a busy /tmp, so one look at its state is not enough to kill it: it
// counts as stuck only when it shows no other state for a whole second.
enum { STUCK_GRACE_MS = 1000, STUCK_RECHECK_MS = 50 };

static uploader_state settled_uploader_state(int pid) {
  uploader_state state = read_uploader_state(pid);
  for (int waited = 0; state == DATA_CGI_STUCK && waited < STUCK_GRACE_MS;
       waited += STUCK_RECHECK_MS) {
    usleep(STUCK_RECHECK_MS * 1000);
    state = read_uploader_state(pid);
  }
  return state;
}

int check_upload_in_progress() {
  if (access(UPLOAD_MARKER_PATH, R_OK) != 0) {
    remove(PROGRESS_FILE_PATH);
    return 0;
  }
  FILE *file = fopen(UPLOAD_MARKER_PATH, "r");
  if (!file) return 0;
  char line[MARKER_LINE_SIZE];
  int has_line = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  if (!has_line) return 0;

  const char *own = strstr(line, UPLOAD_MARKER_OWN_TEXT);
  if (!own) {
    if (!strstr(line, UPLOAD_MARKER_ANY_TEXT)) return 0;
    remove(PROGRESS_FILE_PATH);  // firmware comes in another way
    return 2;
  }
  int pid = text_to_int(own + strlen(UPLOAD_MARKER_OWN_TEXT));
  if (pid <= 0) return 0;

  switch (settled_uploader_state(pid)) {
    case UPLOADER_GONE:
      remove_marker_and_progress();
      return 0;
    case STATUS_UNREADABLE:
    case NOT_DATA_CGI:  // the identifier now belongs to another program
      return 0;
    case DATA_CGI_RUNNING:
      return 1;
    case DATA_CGI_STUCK:
      if (kill(pid, SIGKILL) != 0) return 1;
      remove_marker_and_progress();
      return 0;
  }
  return 0;
}
