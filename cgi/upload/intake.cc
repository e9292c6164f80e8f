#include "upload/intake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "request/background_command.h"
#include "request/cgi_env.h"
#include "request/progress_file.h"
#include "request/upload_file.h"
#include "upload/json_answer.h"
#include "upload/markers.h"
#include "upload/run_command.h"

namespace {

constexpr const char *UPLOAD_FIELD = "file";
constexpr const char *CONFIG_PATH = "/tmp/Config.conf";
constexpr const char *FIRMWARE_PATH = "/tmp/Firmware.img";
constexpr int ANSWER_MESSAGE_SIZE = 256;
constexpr int COPY_CHUNK = 65536;

// The preparing and removing commands write nothing worth keeping, and
// nothing of theirs may reach the answer: they run with /dev/null as their
// standard streams, and the shell is waited for.
int run_shell_command(const char *command) { return run_background_command(command); }

int fail(char *answer_message, const char *message, int code) {
  snprintf(answer_message, ANSWER_MESSAGE_SIZE, "%s", message);
  clear_upload_marker();
  return code;
}

// Writes all count bytes of data to fd; gives 0, or -1 when a write fails.
int write_all(int fd, const char *data, int count) {
  while (count > 0) {
    ssize_t written = write(fd, data, (size_t)count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    data += written;
    count -= (int)written;
  }
  return 0;
}

// Lets the kernel copy the rest of the open upload into destination, page
// by page, without passing the bytes through data.cgi. Gives 1 when the
// whole upload was copied, 0 when the kernel cannot copy between these
// files (nothing was copied then), -1 when a copy failed on the way.
int kernel_copy(upload_handle *handle, int destination) {
  int source = fileno(handle->stream);
  bool started = false;
  for (;;) {
    ssize_t copied = copy_file_range(source, nullptr, destination, nullptr, 1 << 30, 0);
    if (copied == 0) return 1;
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (!started && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                     errno == EOPNOTSUPP || errno == EBADF)) {
      return 0;
    }
    return -1;
  }
}

// Copies the open upload to path. Gives 0 when every byte reached the file
// and it was closed cleanly; otherwise the partial file is removed and -1
// given (a full /tmp must never pass for a stored image). Nothing is copied
// when the destination cannot be opened.
//
// A firmware image of 30 MB would take thirty thousand reads and writes of
// 1 KiB through data.cgi, which the device's CPU feels: the kernel copies
// it instead, and where it cannot, the chunks are 64 KiB. Either way the
// memory used does not grow with the file.
int copy_upload_to(upload_handle *handle, const char *path) {
  int destination = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (destination < 0) return -1;
  int status = 0;
  int copied = kernel_copy(handle, destination);
  if (copied < 0) status = -1;
  if (copied == 0) {
    static char chunk[COPY_CHUNK];
    int count = 0;
    while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) {
      if (write_all(destination, chunk, count) != 0) {
        status = -1;
        break;
      }
    }
  }
  if (close(destination) != 0) status = -1;
  if (status != 0) unlink(path);
  return status;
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
