// Giving an open file without a name (made with O_TMPFILE) a name.
#pragma once

// Links the file open on fd at path, which must not exist. 0 on success;
// -1 with errno set otherwise: EEXIST when path exists, another error when
// the file cannot be linked (it was never without a name but unlinked, the
// kernel or the file system cannot, /proc is missing).
int link_open_file(int fd, const char *path);
