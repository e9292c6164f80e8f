// Every path of the device that data.cgi uses, and the names of its locks.
// Each is a text macro, so that the command lines of upload/shell_commands.h
// are built from them at compile time: a path is spelled in this file alone.
#pragma once

// The upload progress and cancel files, and the size limit that the web
// interface sets.
#define CGI_STATE_DIR "/tmp/cgi"
#define PROGRESS_FILE_NAME "cgic_progress"
#define PROGRESS_FILE_PATH CGI_STATE_DIR "/" PROGRESS_FILE_NAME
#define CANCEL_FILE_PATH CGI_STATE_DIR "/Cancel_Cgic_Process.txt"
#define SIZE_LIMIT_FILE_PATH CGI_STATE_DIR "/data_cgi_file_size_limit"

// Where the temporary files that hold uploaded data are made (without a
// name where the kernel can, else by the pattern's name, unlinked at once).
#define UPLOAD_TEMP_DIR "/tmp"
#define UPLOAD_TEMP_PATTERN UPLOAD_TEMP_DIR "/cgicXXXXXX"

// Which process receives an upload, and the upgrade in preparation. The
// upload marker is written under a name of the pattern and linked into place.
#define UPLOAD_MARKER_PATH "/tmp/Firmware_uploading.txt"
#define UPLOAD_MARKER_TEMP_PATTERN UPLOAD_MARKER_PATH ".XXXXXX"
#define HOLDING_MARKER_PATH "/tmp/Firmware_holding.txt"

// The locks of data.cgi, names in the abstract socket namespace (without
// the leading NUL byte). Held while a process judges or claims the upload
// marker:
#define UPLOAD_MARKER_LOCK_NAME "Firmware_uploading.lock"
// Held for the whole of an image check:
#define IMAGE_CHECK_LOCK_NAME "Firmware_check.lock"

// Where an uploaded file is stored.
#define CONFIG_FILE_PATH "/tmp/Config.conf"
#define FIRMWARE_IMAGE_PATH "/tmp/Firmware.img"

// What the switch tells about itself, and the lowest firmware it accepts.
#define ENV_INFO_PATH "/tmp/Env_Info.txt"
#define FIRMWARE_RESTRICTED_PATH "/tmp/firmware_restricted"

// The work area of the image check: the image tool's description of the
// image, and the unpacked archive with the image's own scripts.
#define WORK_AREA_PATH "/tmp/upgrade"
#define FILE_INFO_PATH WORK_AREA_PATH "/file_info.txt"
#define IMAGE_DIR_PATH WORK_AREA_PATH "/image"
#define KERNEL_IMAGE_PATH IMAGE_DIR_PATH "/series_vmlinux.bix"
#define KERNEL_HEADER_TEXT_PATH IMAGE_DIR_PATH "/image.txt"
// The compatibility scripts that an image carries, run from IMAGE_DIR_PATH.
#define IMAGE_COMPAT_SCRIPT "./kix_imagecheck.sh"
#define IMAGE_VRN_COMPAT_SCRIPT "./kix_imagecheck_vrn.sh"

// The device's scripts and tools. The image tool and the upgrade script are
// found on PATH, as the device's shell finds them.
#define SIGNATURE_SCRIPT_PATH "/etc/velmar/qptsig/qptsig-verify.sh"
#define SIGNATURE_CONFIG_PATH "/etc/velmar/qptsig/qptsig-verify.conf"
#define VERSION_CHECK_SCRIPT_PATH "/bin/kix_imageversioncheck.sh"
#define CANCEL_HANDLE_SCRIPT_PATH "/bin/cgi_cancel_handle.sh"
#define UPGRADE_HANDLE_SCRIPT_PATH "/bin/cgi_upgrade_handle.sh"
#define IMAGE_TOOL_NAME "Blobsmith"
#define UPGRADE_SCRIPT_NAME "zt_firmware_upgrade.sh"
#define SHELL_PATH "/bin/sh"
#define NULL_DEVICE_PATH "/dev/null"

// What the kernel tells about a process: its folder is the prefix followed
// by its id in decimal (the formats are the same paths for printf).
#define PROCESS_DIR_PREFIX "/proc/"
#define PROCESS_STATUS_SUFFIX "/status"
#define PROCESS_DIR_FORMAT PROCESS_DIR_PREFIX "%d"
#define PROCESS_STAT_FORMAT PROCESS_DIR_FORMAT "/stat"
#define PROCESS_ENVIRON_FORMAT PROCESS_DIR_FORMAT "/environ"
// This process's open descriptor by its number: a name through which a file
// without a name can be linked.
#define OWN_DESCRIPTOR_FORMAT PROCESS_DIR_PREFIX "self/fd/%d"
