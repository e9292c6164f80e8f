#include "upload/image_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "request/cgi_env.h"
#include "upload/run_command.h"
#include "upload/upgrade_recover.h"
#include "upload/version_restrict.h"

char firmware_module_version[16];

namespace {

constexpr const char *UPLOAD_DIR = "/tmp";
constexpr const char *FIRMWARE_NAME = "/Firmware.img";
constexpr const char *SIGNATURE_SCRIPT = "/etc/velmar/qptsig/qptsig-verify.sh";
constexpr const char *VERSION_CHECK_SCRIPT = "/bin/kix_imageversioncheck.sh";

constexpr const char *REMOVE_WORK_AREA =
    "if [ -d /tmp/upgrade ];then rm -r /tmp/upgrade;fi;";
constexpr const char *FRESH_WORK_AREA =
    "(if [ -d /tmp/upgrade ];then rm -r /tmp/upgrade;fi;"
    "if [ -e /tmp/upgrade/file_info.txt ];then rm /tmp/upgrade/file_info.txt;fi;"
    "mkdir /tmp/upgrade;) &";
// The field separators are set before awk reads its first line: an
// assignment inside the pattern would only apply from the second line on,
// and grep hands over a single line, so the version would come out as the
// whole "IMG-1.0.3-2".
constexpr const char *READ_IMAGE_MAGIC =
    "(cat /tmp/upgrade/file_info.txt 2> /dev/null  | grep 'magic number' | "
    "awk -F' ' '{print $3}') &";
constexpr const char *READ_IMAGE_VERSION =
    "(cat /tmp/upgrade/file_info.txt 2> /dev/null  | grep 'module' | "
    "awk -F'-' '{print $2}') &";
constexpr const char *PRINT_KERNEL_HEADER =
    "Blobsmith -r  /tmp/upgrade/image/series_vmlinux.bix > /tmp/upgrade/image/image.txt";

// Seconds left to the image tool, which runs in the background, to write
// the work area before it is read.
constexpr unsigned UNPACK_WAIT_SECONDS = 3;

enum { ENV_INFO_LINE_MAX = 255 };

// What the switch tells about itself in /tmp/Env_Info.txt.
struct env_info {
  char series_magic[9];   // the magic number that images for this series carry
  char series_name[36];   // selects the steps; base name of the image's archive
  char magic_number[9];   // the device's magic, given to the version-check scripts
};

// 0 with info filled (a missing key reads as ""), -1 when the file cannot
// be read.
int read_env_info(env_info *info) {
  if (access(ENV_INFO_PATH, R_OK) != 0) return -1;
  if (read_env_info_value("SERIES_MAGIC", info->series_magic, sizeof info->series_magic,
                          ENV_INFO_LINE_MAX) != 0) {
    return -1;
  }
  read_env_info_value("SERIES_NAME", info->series_name, sizeof info->series_name,
                      ENV_INFO_LINE_MAX);
  read_env_info_value("MAGIC_NUMBER", info->magic_number, sizeof info->magic_number,
                      ENV_INFO_LINE_MAX);
  return 0;
}

int run(const char *command, char *line = nullptr, int line_size = 0) {
  return run_command_capture(command, "r", line, line_size);
}

void remove_uploaded_image() {
  char command[256];
  snprintf(command, sizeof command, "rm %s%s", UPLOAD_DIR, FIRMWARE_NAME);
  run(command);
}

// The image must carry a valid signature; a switch of this series without
// the signature script accepts no image at all.
int signature_is_valid() {
  if (access(SIGNATURE_SCRIPT, X_OK) != 0) return 0;
  char command[256];
  snprintf(command, sizeof command,
           "/etc/velmar/qptsig/qptsig-verify.sh -c /etc/velmar/qptsig/qptsig-verify.conf "
           "-D -i '/tmp%s' 2> /dev/null ",
           FIRMWARE_NAME);
  return run(command) == 0;
}

}  // namespace

int series_has_prefix(const char *series_name, const char *prefix) {
  return strncmp(series_name, prefix, strlen(prefix)) == 0;
}

void compat_check_command(const char *series_name, const char *magic_number,
                          char *command, int capacity) {
  if (series_has_prefix(series_name, "VRN")) {
    snprintf(command, capacity, "(cd /tmp/upgrade/image;./kix_imagecheck_vrn.sh) &");
  } else {
    snprintf(command, capacity, "(cd /tmp/upgrade/image;./kix_imagecheck.sh %s) &",
             magic_number);
  }
}

int check_firmware_image() {
  firmware_module_version[0] = '\0';
  env_info info;
  if (read_env_info(&info) != 0) return 0;
  const bool signed_series = series_has_prefix(info.series_name, "WPN");
  const bool minimum_version_series = series_has_prefix(info.series_name, "HDQ") ||
                                      series_has_prefix(info.series_name, "ZEP-RTL83xx-FIT");

  if (signed_series && !signature_is_valid()) {
    remove_uploaded_image();
    return 1;
  }

  char path[64];
  snprintf(path, sizeof path, "%s%s", UPLOAD_DIR, FIRMWARE_NAME);
  if (access(path, R_OK) != 0) return 0;

  char command[256];
  char line[256];
  run(FRESH_WORK_AREA);
  snprintf(command, sizeof command,
           "(Blobsmith -g '%s' -d '/tmp%s' -o /tmp/upgrade 2> /dev/null) & ",
           info.series_magic, FIRMWARE_NAME);
  run(command);
  sleep(UNPACK_WAIT_SECONDS);
  remove_uploaded_image();

  // The tool writes the description only for an image it verified.
  run(READ_IMAGE_MAGIC, line, sizeof line);
  if (line[0] == '\0') {
    run(REMOVE_WORK_AREA);
    return 1;
  }

  snprintf(command, sizeof command, "(cd /tmp/upgrade; tar -xf %s.image; rm %s.image) &",
           info.series_name, info.series_name);
  run(command);

  compat_check_command(info.series_name, info.magic_number, command, sizeof command);
  run(command, line, sizeof line);
  if (signed_series && text_to_int(line) == 0 && access(VERSION_CHECK_SCRIPT, X_OK) == 0) {
    snprintf(command, sizeof command,
             "cd /tmp/upgrade/image;/bin/kix_imageversioncheck.sh %s 2>/dev/null",
             info.magic_number);
    run(command, line, sizeof line);
  }
  // Only a plain "1" refuses; an empty line or any other answer passes.
  if (text_to_int(line) == 1) {
    run(REMOVE_WORK_AREA);
    return 1;
  }

  run(PRINT_KERNEL_HEADER);
  run(READ_IMAGE_VERSION, firmware_module_version, sizeof firmware_module_version);

  if (minimum_version_series && version_is_restricted(firmware_module_version) == 1) {
    run(REMOVE_WORK_AREA);
    return 1;
  }
  return 0;
}
