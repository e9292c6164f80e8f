// The application behind data.cgi: the command named by the query string,
// answered with one JSON document on one line.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/device_paths.h"
#include "device/line_reader.h"
#include "request/cgi_env.h"
#include "request/headers.h"
#include "request/progress_file.h"
#include "upload/answer_codes.h"
#include "upload/commands.h"
#include "upload/image_check.h"
#include "upload/intake.h"
#include "upload/json_answer.h"
#include "upload/markers.h"
#include "upload/quiet_command.h"
#include "upload/shell_commands.h"
#include "upload/upgrade_recover.h"

namespace {

char answer_message[ANSWER_MESSAGE_SIZE];

void set_message(const char *text) { snprintf(answer_message, sizeof answer_message, "%s", text); }

void upload_command(FILE *out, int kind) {
  int code = receive_uploaded_file(kind, answer_message);
  if (kind == UPLOAD_FIRMWARE && code != ERR_OK) request_upgrade_recover();
  answer_result_tail(out, code, answer_message);
}

void upload_status(FILE *out) {
  if (upgrade_is_holding()) {
    answer_holding_tail(out, ERR_UPGRADE_PREPARING, PERCENT_UPGRADE_PREPARING);
    return;
  }
  if (check_upload_in_progress() == OTHER_UPLOADER) {
    answer_other_uploader_tail(out, ERR_OTHER_UPLOADER, PERCENT_OTHER_UPLOADER);
    return;
  }
  char line[256];
  if (read_device_file_first_line(PROGRESS_FILE_PATH, line, sizeof line)) {
    answer_progress_tail(out, ERR_OK, text_to_int(line));
  } else {
    answer_no_progress_tail(out, ERR_OK);
  }
}

// The cancels: the file at path goes when it is there (the message then
// says so), the answer is sent, and only then is the recover step asked
// for, which may take a while.
void remove_answer_and_recover(FILE *out, const char *path, const char *removed_message) {
  if (access(path, R_OK) == 0) {
    unlink(path);
    set_message(removed_message);
  }
  answer_result_tail(out, ERR_OK, answer_message);
  fflush(out);
  request_upgrade_recover();
}

void cancel_upload(FILE *out) {
  if (text_to_int(cgi_env.server_port) == 80) {
    run_quiet_command(CANCEL_HANDLE_COMMAND);
    answer_message[0] = '\0';
  }
  reset_progress_file();
  remove_answer_and_recover(out, FIRMWARE_IMAGE_PATH, "User cancel upload process");
}

void checked_image(FILE *out) {
  if (check_firmware_image() != 0) {
    set_message("Firmware file format error ");
    request_upgrade_recover();
    answer_result_tail(out, ERR_IMAGE_REFUSED, answer_message);
    return;
  }
  if (strlen(firmware_module_version) >= 2) {
    run_quiet_command(UPGRADE_HANDLE_COMMAND);
    set_message(firmware_module_version);
    reset_progress_file();
    clear_upload_marker();
    answer_result_tail(out, ERR_OK, answer_message);
    return;
  }
  answer_result_tail(out, ERR_OK, "");
}

// A check and an upload never work on /tmp/Firmware.img at the same time.
// While an upload runs (or another check), the check is refused with the
// answer of a check that found no image to check: errCode 0 and an empty
// message, with nothing removed, recovered or started; the page asks again
// once its upload has answered. An upload that comes while a check runs is
// refused by the entry (592).
void image_check(FILE *out) {
  int check_lock;
  if (begin_image_check(&check_lock) != 0) {
    answer_result_tail(out, ERR_OK, "");
    return;
  }
  checked_image(out);
  end_image_check(check_lock);
}

void cancel_upgrade_prepare(FILE *out) {
  remove_answer_and_recover(out, HOLDING_MARKER_PATH, "User clean upgrade_hold");
}

}  // namespace

int command_changes_switch(const char *command) {
  static const char *const changing[] = {"cfg_upload", "image_upload", "cancel_proc",
                                         "image_check", "cancel_upgrade_prepare"};
  for (const char *name : changing) {
    if (strcmp(command, name) == 0) return 1;
  }
  return 0;
}

int handle_request() {
  FILE *out = cgi_env.output;
  answer_message[0] = '\0';
  emit_content_type("application/json");
  answer_opening(out);

  const char *command = cgi_env.query_string;
  if (strcmp(command, "cfg_upload") == 0) {
    upload_command(out, UPLOAD_CONFIG);
  } else if (strcmp(command, "image_upload") == 0) {
    upload_command(out, UPLOAD_FIRMWARE);
  } else if (strcmp(command, "upload_status") == 0) {
    upload_status(out);
  } else if (strcmp(command, "cancel_proc") == 0) {
    cancel_upload(out);
  } else if (strcmp(command, "image_check") == 0) {
    image_check(out);
  } else if (strcmp(command, "cancel_upgrade_prepare") == 0) {
    cancel_upgrade_prepare(out);
  } else {
    answer_result_tail(out, ERR_OK, "Query not exist");
  }
  fflush(out);
  return 0;
}
