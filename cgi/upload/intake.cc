#include "upload/intake.h"

#include <unistd.h>

#include <cstdio>

#include "request/background_command.h"
#include "request/cgi_env.h"
#include "request/progress_file.h"
#include "request/upload_file.h"
#include "upload/json_answer.h"
#include "upload/markers.h"
#include "upload/run_command.h"
#include "upload/upload_copy.h"

namespace {

constexpr const char *UPLOAD_FIELD = "file";
constexpr const char *CONFIG_PATH = "/tmp/Config.conf";
constexpr const char *FIRMWARE_PATH = "/tmp/Firmware.img";
constexpr int ANSWER_MESSAGE_SIZE = 256;

// The preparing and removing commands write nothing worth keeping, and
// nothing of theirs may reach the answer: they run with /dev/null as their
// standard streams, and the shell is waited for.
int run_shell_command(const char *command) { return run_background_command(command); }

int fail(char *answer_message, const char *message, int code) {
  snprintf(answer_message, ANSWER_MESSAGE_SIZE, "%s", message);
  clear_upload_marker();
  return code;
}

}  // namespace

int receive_uploaded_file(int kind, char *answer_message) {
  FILE *out = cgi_env.output;
  char file_name[1024];
  if (upload_get_file_name(UPLOAD_FIELD, file_name, sizeof file_name) != FORM_OK) {
    answer_file_name_line(out, file_name);
    answer_file_size_line(out, 0);
    return fail(answer_message, "No file was uploaded", INTAKE_NO_FILE);
  }
  answer_file_name_line(out, file_name);

  const char *destination = kind == UPLOAD_CONFIG ? CONFIG_PATH : FIRMWARE_PATH;
  if (kind == UPLOAD_CONFIG) {
    run_shell_command("touch /tmp/Config.conf");
  } else {
    run_command_capture("if [ -d /tmp/upgrade ];then rm -r /tmp/upgrade;fi;", "r", nullptr, 0);
    // A cancel left from before this upload must not stop it.
    if (access(CANCEL_FILE_PATH, F_OK) == 0) unlink(CANCEL_FILE_PATH);
    run_shell_command("touch /tmp/Firmware.img");
  }

  int size = 0;
  upload_get_size(UPLOAD_FIELD, &size);
  answer_file_size_line(out, size);
  char content_type[1024];
  upload_get_content_type(UPLOAD_FIELD, content_type, sizeof content_type);

  upload_handle *handle = nullptr;
  if (upload_open(UPLOAD_FIELD, &handle) != FORM_OK) {
    return fail(answer_message, "Could not open the file", INTAKE_CANNOT_OPEN);
  }
  if (kind == UPLOAD_CONFIG && size > CONFIG_SIZE_LIMIT) {
    upload_close(handle);
    snprintf(answer_message, ANSWER_MESSAGE_SIZE, "Config Size is %d, over limit 1 MB", size);
    clear_upload_marker();
    return INTAKE_CONFIG_TOO_BIG;
  }

  int copied = copy_upload_to(handle, destination);
  upload_close(handle);
  if (copied != 0) {
    return fail(answer_message, "Could not write the file", INTAKE_CANNOT_OPEN);
  }

  if (access(CANCEL_FILE_PATH, R_OK) == 0) {
    unlink(CANCEL_FILE_PATH);
    run_shell_command("rm /tmp/Firmware.img");
    return fail(answer_message, "User cancel upload process", INTAKE_CANCELLED);
  }
  return INTAKE_OK;
}
