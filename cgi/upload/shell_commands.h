// Every shell command line of data.cgi, built from the device's paths. The
// texts are those the device's scripts have always been run with, blanks
// and all; a "_FORMAT" takes the printf arguments named beside it.
#pragma once
#include "device/device_paths.h"

// Device scripts started in the background (run_quiet_command).
#define CANCEL_HANDLE_COMMAND "( " CANCEL_HANDLE_SCRIPT_PATH " ) & "
#define UPGRADE_HANDLE_COMMAND "( " UPGRADE_HANDLE_SCRIPT_PATH " ) & "
#define UPGRADE_RECOVER_COMMAND UPGRADE_SCRIPT_NAME " recover &"
// A refused upload leaves the cancel file for two seconds, so that the
// page's next poll still sees the cancel.
#define CANCEL_REMOVAL_COMMAND "(sleep 2 ; rm " CANCEL_FILE_PATH " > /dev/null) &"

// Intake of an uploaded file.
#define REMOVE_FIRMWARE_COMMAND "rm " FIRMWARE_IMAGE_PATH
#define REMOVE_WORK_AREA_COMMAND \
  "if [ -d " WORK_AREA_PATH " ];then rm -r " WORK_AREA_PATH ";fi;"

// The image check, in the order it runs them.
#define SIGNATURE_CHECK_COMMAND                                                \
  SIGNATURE_SCRIPT_PATH " -c " SIGNATURE_CONFIG_PATH " -D -i '" FIRMWARE_IMAGE_PATH \
  "' 2> /dev/null "
// The series magic.
#define UNPACK_IMAGE_COMMAND_FORMAT                                            \
  "(" IMAGE_TOOL_NAME " -g '%s' -d '" FIRMWARE_IMAGE_PATH "' -o " WORK_AREA_PATH \
  " 2> /dev/null) & "
// The field separators are set before awk reads its first line: an
// assignment inside the pattern would only apply from the second line on,
// and grep hands over a single line, so the version would come out as the
// whole "IMG-1.0.3-2".
#define READ_IMAGE_MAGIC_COMMAND                                               \
  "(cat " FILE_INFO_PATH " 2> /dev/null  | grep 'magic number' | awk -F' ' '{print $3}') &"
#define READ_IMAGE_VERSION_COMMAND                                             \
  "(cat " FILE_INFO_PATH " 2> /dev/null  | grep 'module' | awk -F'-' '{print $2}') &"
// The series name, twice.
#define EXTRACT_ARCHIVE_COMMAND_FORMAT "(cd " WORK_AREA_PATH "; tar -xf %s.image; rm %s.image) &"
#define VRN_COMPAT_CHECK_COMMAND "(cd " IMAGE_DIR_PATH ";" IMAGE_VRN_COMPAT_SCRIPT ") &"
// The device's magic number.
#define COMPAT_CHECK_COMMAND_FORMAT "(cd " IMAGE_DIR_PATH ";" IMAGE_COMPAT_SCRIPT " %s) &"
// The device's magic number.
#define VERSION_CHECK_COMMAND_FORMAT \
  "cd " IMAGE_DIR_PATH ";" VERSION_CHECK_SCRIPT_PATH " %s 2>/dev/null"
#define PRINT_KERNEL_HEADER_COMMAND \
  IMAGE_TOOL_NAME " -r  " KERNEL_IMAGE_PATH " > " KERNEL_HEADER_TEXT_PATH
