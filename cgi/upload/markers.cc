#include "upload/markers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/device_file.h"
#include "device/device_paths.h"
#include "device/line_reader.h"
#include "request/ascii_text.h"
#include "request/cgi_env.h"
#include "request/decimal_text.h"
#include "upload/name_lock.h"

enum {
  MARKER_LINE_SIZE = 256,
  // A holder of the marker lock keeps it for one judgement, at most about
  // the second that a stuck uploader is watched.
  MARKER_LOCK_WAIT_MS = 3000,
  // A second check waits no longer than this for the first one.
  CHECK_LOCK_WAIT_MS = 2000,
  // How long an image check waits for an upload that is about to end.
  CHECK_UPLOAD_WAIT_MS = 2000,
};

// Creates the marker with its line already in it: the line is written to a
// new file of a name no other process knows, which is then linked to the
// marker's name. The link fails when a marker is there, so two uploaders can
// never both write it, and a reader finds no marker or the whole line, never
// an empty file. 0 written; -1 a marker is there; 1 it cannot be written.
static int create_marker() {
  char line[MARKER_LINE_SIZE];
  int length = snprintf(line, sizeof line, "[port: %s] %s%d", cgi_env.server_port,
                        UPLOAD_MARKER_OWN_TEXT, (int)getpid());
  if (length <= 0 || length >= (int)sizeof line) return 1;
  char temp_path[] = UPLOAD_MARKER_TEMP_PATTERN;
  int fd = mkstemp(temp_path);
  if (fd < 0) return 1;
  int result = 1;
  if (fchmod(fd, 0644) == 0 && write_all(fd, line, (size_t)length) == 0 && close(fd) == 0) {
    fd = -1;
    if (link(temp_path, UPLOAD_MARKER_PATH) == 0)
      result = 0;
    else if (errno == EEXIST)
      result = -1;
  }
  if (fd >= 0) close(fd);
  unlink(temp_path);
  return result;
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

// The marker's first line; 0 when it cannot be read or holds no line. A
// marker that is not a regular file holds none.
static int read_marker_line(char *line, int size) {
  return read_device_file_first_line(UPLOAD_MARKER_PATH, line, size);
}

enum uploader_state {
  UPLOADER_GONE,
  NOT_DATA_CGI,
  DATA_CGI_RUNNING,
  DATA_CGI_STUCK,
  DATA_CGI_ENDED,  // a zombie: it writes nothing more, but its parent has not reaped it yet
  STATUS_UNREADABLE
};

enum { PROCESS_PATH_SIZE = 32 };

// Appends text to the path of PROCESS_PATH_SIZE bytes, cut when it is full.
static void append_to_path(char *path, size_t *used, const char *text) {
  size_t length = text_length_within(text, PROCESS_PATH_SIZE);
  if (length > PROCESS_PATH_SIZE - 1 - *used) length = PROCESS_PATH_SIZE - 1 - *used;
  memcpy(path + *used, text, length);
  *used += length;
  path[*used] = '\0';
}

// /proc/<pid> followed by suffix. Built without snprintf: a status poll
// during an upload comes here, and runs no printf code otherwise.
static void process_path(int pid, const char *suffix, char *path) {
  char id[DECIMAL_TEXT_SIZE];
  format_decimal(pid, id);
  size_t used = 0;
  path[0] = '\0';
  append_to_path(path, &used, PROCESS_DIR_PREFIX);
  append_to_path(path, &used, id);
  append_to_path(path, &used, suffix);
}

// Reads /proc/<pid>/status: a data.cgi process is stuck when its state is
// neither running nor sleeping (a zombie, stopped, or in disk sleep).
static uploader_state read_uploader_state(int pid) {
  char path[PROCESS_PATH_SIZE];
  process_path(pid, "", path);
  if (access(path, R_OK) != 0) return UPLOADER_GONE;
  process_path(pid, PROCESS_STATUS_SUFFIX, path);
  if (access(path, R_OK) != 0) return STATUS_UNREADABLE;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return STATUS_UNREADABLE;
  line_reader status;
  start_line_reader(&status, fd);
  int is_data_cgi = 0, stuck = 0, zombie = 0;
  char line[MARKER_LINE_SIZE];
  while (read_line(&status, line, sizeof line)) {
    if (find_text(line, "Name:") && find_text(line, "data.cgi")) is_data_cgi = 1;
    if (find_text(line, "State:") && !find_text(line, "running") &&
        !find_text(line, "sleeping")) {
      stuck = 1;
      if (find_text(line, "zombie") || find_text(line, "dead")) zombie = 1;
    }
  }
  close(fd);
  if (!is_data_cgi) return NOT_DATA_CGI;
  if (zombie) return DATA_CGI_ENDED;
  return stuck ? DATA_CGI_STUCK : DATA_CGI_RUNNING;
}

// A live uploader passes through disk sleep for a moment whenever it waits
// on a busy /tmp, so one look at its state is not enough to kill it: it
// counts as stuck only when it shows no other state for a whole second.
enum { STUCK_GRACE_MS = 1000, STUCK_RECHECK_MS = 50 };

static uploader_state settled_uploader_state(int pid) {
  uploader_state state = read_uploader_state(pid);
  for (int waited = 0; (state == DATA_CGI_STUCK || state == DATA_CGI_ENDED) &&
                       waited < STUCK_GRACE_MS;
       waited += STUCK_RECHECK_MS) {
    usleep(STUCK_RECHECK_MS * 1000);
    state = read_uploader_state(pid);
  }
  return state;
}

// The judgement of check_upload_in_progress. With act 0 nothing is removed
// or killed, and an uploader that is ending counts as gone while one that is
// stopped or stuck counts as running: it may still hold the uploaded file.
static int judge_marker(int act) {
  if (access(UPLOAD_MARKER_PATH, R_OK) != 0) {
    if (act) remove(PROGRESS_FILE_PATH);
    return NO_UPLOAD;
  }
  char line[MARKER_LINE_SIZE];
  if (!read_marker_line(line, sizeof line)) return NO_UPLOAD;

  const char *own = find_text(line, UPLOAD_MARKER_OWN_TEXT);
  if (!own) {
    if (!find_text(line, UPLOAD_MARKER_ANY_TEXT)) return NO_UPLOAD;
    if (act) remove(PROGRESS_FILE_PATH);  // firmware comes in another way
    return OTHER_UPLOADER;
  }
  int pid = text_to_int(own + strlen(UPLOAD_MARKER_OWN_TEXT));
  if (pid <= 0) return NO_UPLOAD;

  switch (act ? settled_uploader_state(pid) : read_uploader_state(pid)) {
    case UPLOADER_GONE:
      if (act) remove_marker_and_progress();
      return NO_UPLOAD;
    case STATUS_UNREADABLE:
    case NOT_DATA_CGI:  // the identifier now belongs to another program
      return NO_UPLOAD;
    case DATA_CGI_RUNNING:
      return UPLOAD_RUNNING;
    case DATA_CGI_ENDED:
      if (!act) return NO_UPLOAD;
      [[fallthrough]];  // cleared as a stuck one
    case DATA_CGI_STUCK:
      if (!act) return UPLOAD_RUNNING;
      if (kill(pid, SIGKILL) != 0) return UPLOAD_RUNNING;
      remove_marker_and_progress();
      return NO_UPLOAD;
  }
  return NO_UPLOAD;
}

// Every lock that cannot be had counts as held by the other side: a claim
// or judgement under way, or a running check.
int check_upload_in_progress() {
  int lock = take_lock(UPLOAD_MARKER_LOCK_NAME, MARKER_LOCK_WAIT_MS);
  if (lock < 0) return UPLOAD_RUNNING;
  int state = judge_marker(1);
  release_lock(lock);
  return state;
}

int claim_upload_marker() {
  int lock = take_lock(UPLOAD_MARKER_LOCK_NAME, MARKER_LOCK_WAIT_MS);
  if (lock < 0) return UPLOAD_RUNNING;
  int state = IMAGE_CHECK_RUNNING;
  if (!lock_is_held(IMAGE_CHECK_LOCK_NAME)) {
    state = judge_marker(1);
    if (state == NO_UPLOAD) {
      // What is left names no upload (an empty or foreign line, an
      // identifier of another program): it is replaced.
      if (access(UPLOAD_MARKER_PATH, F_OK) == 0) unlink(UPLOAD_MARKER_PATH);
      if (create_marker() < 0) state = UPLOAD_RUNNING;  // written meanwhile by an uploader of another kind
    }
  }
  release_lock(lock);
  return state;
}

// A marker lock that stays held past its wait is held longer than any
// judgement takes: the check is refused at once rather than waiting on.
int begin_image_check(int *check_lock) {
  *check_lock = take_lock(IMAGE_CHECK_LOCK_NAME, CHECK_LOCK_WAIT_MS);
  if (*check_lock < 0) return 1;
  // Holding the check lock, no upload can claim the marker from here on;
  // one that already has it must have ended.
  int running = 1;
  for (int waited = 0;; waited += STUCK_RECHECK_MS) {
    int marker_lock = take_lock(UPLOAD_MARKER_LOCK_NAME, MARKER_LOCK_WAIT_MS);
    if (marker_lock < 0) break;
    running = judge_marker(0) != NO_UPLOAD;
    release_lock(marker_lock);
    if (!running || waited >= CHECK_UPLOAD_WAIT_MS) break;
    usleep(STUCK_RECHECK_MS * 1000);
  }
  if (running) {
    release_lock(*check_lock);
    *check_lock = LOCK_UNAVAILABLE;
    return 1;
  }
  return 0;
}

void end_image_check(int check_lock) { release_lock(check_lock); }
