#include "upload/image_check.h"

#include <unistd.h>

#include <cstdio>

#include "device/device_paths.h"
#include "request/ascii_text.h"
#include "request/cgi_env.h"
#include "upload/env_info.h"
#include "upload/run_command.h"
#include "upload/shell_commands.h"
#include "upload/version_restrict.h"
#include "upload/work_area.h"

char firmware_module_version[16];

namespace {

enum { COMMAND_SIZE = 256 };

int run(const char *command, char *line = nullptr, int line_size = 0) {
  return run_command_capture(command, "r", line, line_size);
}

// Runs a script whose first line decides on the image (line: COMMAND_SIZE
// bytes); true when it was cut off at the bound without an answer.
bool run_verdict_script(const char *command, char *line) {
  return run_command_within(command, line, COMMAND_SIZE, UNTIL_SHELL_ENDS,
                            COMMAND_TIME_LIMIT_MS) == COMMAND_CUT_OFF;
}

// The image must carry a valid signature; a switch of this series without
// the signature script accepts no image at all.
int signature_is_valid() {
  if (access(SIGNATURE_SCRIPT_PATH, X_OK) != 0) return 0;
  return run(SIGNATURE_CHECK_COMMAND) == 0;
}

// The image's own archive is only found for a series named like the tool's
// payload file; VRN switches run a compatibility script of their own.
void compat_check_command(const char *series_name, const char *magic_number, char *command,
                          int capacity) {
  if (text_has_prefix(series_name, "VRN"))
    snprintf(command, capacity, "%s", VRN_COMPAT_CHECK_COMMAND);
  else
    snprintf(command, capacity, COMPAT_CHECK_COMMAND_FORMAT, magic_number);
}

}  // namespace

int check_firmware_image() {
  firmware_module_version[0] = '\0';
  env_info info;
  if (read_env_info(&info) != 0) return 0;
  const bool signed_series = text_has_prefix(info.series_name, "WPN");
  const bool minimum_version_series = text_has_prefix(info.series_name, "HDQ") ||
                                      text_has_prefix(info.series_name, "ZEP-RTL83xx-FIT");

  if (signed_series && !signature_is_valid()) {
    run(REMOVE_FIRMWARE_COMMAND);
    return 1;
  }

  if (access(FIRMWARE_IMAGE_PATH, R_OK) != 0) return 0;

  char command[COMMAND_SIZE];
  char line[COMMAND_SIZE];
  // Refused as an image that cannot be unpacked: a folder that another
  // user holds could be changed after the check.
  if (make_work_area() != 0) {
    run(REMOVE_FIRMWARE_COMMAND);
    return 1;
  }
  snprintf(command, sizeof command, UNPACK_IMAGE_COMMAND_FORMAT, info.series_magic);
  // The tool prints the image's header before it writes the work area, and
  // runs in the background: its end is awaited, not its first line. An
  // unpacking cut off at the bound has written no description, which
  // refuses the image below.
  run_command_to_end(command, line, sizeof line);
  run(REMOVE_FIRMWARE_COMMAND);

  // The tool writes the description only for an image it verified.
  run(READ_IMAGE_MAGIC_COMMAND, line, sizeof line);
  if (line[0] == '\0') {
    run(REMOVE_WORK_AREA_COMMAND);
    return 1;
  }

  snprintf(command, sizeof command, EXTRACT_ARCHIVE_COMMAND_FORMAT, info.series_name,
           info.series_name);
  run(command);

  compat_check_command(info.series_name, info.magic_number, command, sizeof command);
  bool cut_off = run_verdict_script(command, line);
  if (!cut_off && signed_series && text_to_int(line) == 0 &&
      access(VERSION_CHECK_SCRIPT_PATH, X_OK) == 0) {
    snprintf(command, sizeof command, VERSION_CHECK_COMMAND_FORMAT, info.magic_number);
    cut_off = run_verdict_script(command, line);
  }
  // Only a plain "1" refuses; an empty line or any other answer passes, from
  // a script that ended. One cut off at the bound gave no answer at all.
  if (cut_off || text_to_int(line) == 1) {
    run(REMOVE_WORK_AREA_COMMAND);
    return 1;
  }

  run(PRINT_KERNEL_HEADER_COMMAND);
  run(READ_IMAGE_VERSION_COMMAND, firmware_module_version, sizeof firmware_module_version);

  if (minimum_version_series && version_is_restricted(firmware_module_version) == 1) {
    run(REMOVE_WORK_AREA_COMMAND);
    return 1;
  }
  return 0;
}
