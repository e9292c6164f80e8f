// Storing an uploaded file at its place under /tmp.
#pragma once
#include "request/upload_file.h"

// Copies the rest of the open upload (from its start right after
// upload_open) to path, created or truncated. Gives 0 when every byte
// reached the file and it was closed cleanly; otherwise the partial file is
// removed and -1 given, so that a full /tmp never passes for a stored file.
// Nothing is copied when path cannot be opened for writing or is not a
// regular file.
int copy_upload_to(upload_handle *handle, const char *path);
