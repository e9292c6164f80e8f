// Anonymous temporary files for uploaded data.
#pragma once
#include <cstdio>

// Makes a file without a name in /tmp, with permissions 0600, and opens it
// for update in binary mode: where the kernel can, a file that never had a
// name (it can be linked under one later: link_open_file), else one created
// from "/tmp/cgicXXXXXX" and unlinked at once. 0 with *out set, or 2 (*out
// null).
int open_upload_temp_file(FILE **out);
