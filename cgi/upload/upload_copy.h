// Storing an uploaded file at its place under /tmp by copying its bytes.
#pragma once
#include <sys/types.h>

#include "request/upload_file.h"

// Copies the rest of the open upload (from its start right after
// upload_open) into a new file beside path ("path.XXXXXX") with permissions
// mode, and renames it onto path once every byte is in and it was closed
// cleanly: path holds the whole upload or is left as it was. Gives 0 then;
// otherwise the new file is removed and -1 given, so that a full /tmp never
// passes for a stored file. Nothing is copied when path exists and is
// neither a regular file nor a symbolic link (which is replaced, not
// followed), or when no file can be made beside it.
int copy_upload_to(upload_handle *handle, const char *path, mode_t mode);
