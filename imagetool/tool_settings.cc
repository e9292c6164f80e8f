/*
 * Gives the shared settings their starting values: optional messages on, names empty.
 */
#include "tool_settings.h"

int ignore_flag = 1;
int extractheader_only = 0;
char input_filename[INPUT_FILENAME_SIZE];
char output_filename[OUTPUT_FILENAME_SIZE];
char type_str[TYPE_STR_SIZE];
char s[IMAGE_NAME_SIZE];

const char kDefaultImageBase[] = "MAV-RTL93xx";
