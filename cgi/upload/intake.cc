#include "upload/intake.h"

#include <unistd.h>

#include <cstdio>

#include "device/device_paths.h"
#include "request/cgi_env.h"
#include "request/upload_file.h"
#include "upload/answer_codes.h"
#include "upload/json_answer.h"
#include "upload/markers.h"
#include "upload/quiet_command.h"
#include "upload/run_command.h"
#include "upload/shell_commands.h"
#include "upload/upload_store.h"

#define UPLOAD_FIELD "file"

namespace {

// The reason in answer_message; the upload marker goes.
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
    return fail(answer_message, "No file was uploaded", ERR_NO_FILE);
  }
  answer_file_name_line(out, file_name);

  const char *destination = kind == UPLOAD_CONFIG ? CONFIG_FILE_PATH : FIRMWARE_IMAGE_PATH;
  // The preparing and removing commands write nothing worth keeping, and
  // nothing of theirs may reach the answer: they run with /dev/null as their
  // standard streams, and the shell is waited for, so the file is gone on
  // return. The image is not made empty beforehand: it appears whole when
  // it is stored, or not at all. The configuration's file is there
  // afterwards, even when the upload is refused, as touch would leave it,
  // but made by this process: touch would follow a link planted at the name.
  if (kind == UPLOAD_CONFIG) {
    make_upload_destination(destination);
  } else {
    run_command_capture(REMOVE_WORK_AREA_COMMAND, "r", nullptr, 0);
    // A cancel left from before this upload must not stop it.
    if (access(CANCEL_FILE_PATH, F_OK) == 0) unlink(CANCEL_FILE_PATH);
  }

  int size = 0;
  upload_get_size(UPLOAD_FIELD, &size);
  answer_file_size_line(out, size);
  char content_type[1024];
  upload_get_content_type(UPLOAD_FIELD, content_type, sizeof content_type);

  upload_handle *handle = nullptr;
  if (upload_open(UPLOAD_FIELD, &handle) != FORM_OK) {
    return fail(answer_message, "Could not open the file", ERR_CANNOT_OPEN);
  }
  if (kind == UPLOAD_CONFIG && size > CONFIG_SIZE_LIMIT) {
    upload_close(handle);
    snprintf(answer_message, ANSWER_MESSAGE_SIZE, "Config Size is %d, over limit 1 MB", size);
    clear_upload_marker();
    return ERR_CONFIG_TOO_BIG;
  }

  int stored = store_upload_at(handle, destination);
  upload_close(handle);
  if (stored != 0) {
    return fail(answer_message, "Could not write the file", ERR_CANNOT_OPEN);
  }

  if (access(CANCEL_FILE_PATH, R_OK) == 0) {
    unlink(CANCEL_FILE_PATH);
    run_quiet_command(REMOVE_FIRMWARE_COMMAND);
    return fail(answer_message, "User cancel upload process", ERR_UPLOAD_CANCELLED);
  }
  return ERR_OK;
}
