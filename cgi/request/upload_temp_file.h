// Anonymous temporary files for uploaded data.
#pragma once
#include <cstdio>

// Creates a file from "/tmp/cgicXXXXXX" with permissions 0600, opens it for
// update in binary mode and unlinks its name at once. 0 with *out set, or 2
// (*out null).
int open_upload_temp_file(FILE **out);
