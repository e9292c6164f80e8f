// Process-wide settings of one run, set by the command line and read by the
// file operations.
#pragma once
#include <cstddef>

enum {
  INPUT_FILENAME_SIZE = 128,   // last path component of -d/-r/-u
  OUTPUT_FILENAME_SIZE = 128,  // -n
  TYPE_STR_SIZE = 20,          // -t
  IMAGE_NAME_SIZE = 1024,      // path of a made image
  UNPACK_PATH_SIZE = 128,      // payload and description paths of an unpacked image
};

extern int ignore_flag;         // 1: print the optional messages; -i clears it
extern int extractheader_only;  // -s: no checksum check, no size check, no payload
extern char input_filename[INPUT_FILENAME_SIZE];
extern char output_filename[OUTPUT_FILENAME_SIZE];
extern char type_str[TYPE_STR_SIZE];
extern char s[IMAGE_NAME_SIZE];  // name of the image the last encapsulate made

// The fixed base name of made and unpacked images.
extern const char kDefaultImageBase[];
