// The upload size limit that the web interface sets.
#pragma once

enum { MEGABYTE = 1048576 };

// The upload size limit in force: bytes in *limit and megabytes in
// *megabytes, read from the size limit file (30 MB when the file is missing,
// empty, unreadable, not a regular file or holds 0).
void read_upload_size_limit(int *limit, int *megabytes);

// The same from the size limit file at path.
void read_upload_size_limit_from(const char *path, int *limit, int *megabytes);
