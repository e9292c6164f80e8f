// Putting an uploaded file at its place under /tmp: the file that the
// upload was received into gets the name, without a second copy of its
// bytes, where the kernel can; otherwise it is copied.
#pragma once
#include "request/upload_file.h"

// Stores the upload open on handle (rewound by upload_open) at path, whole
// or not at all: path holds every byte of it on 0; on -1 nothing is left at
// path (an earlier file there is removed too). The file gets the permissions
// that writing it in place would have left: those of the regular file at
// path, else 0666 less the umask. Nothing is stored, and nothing removed,
// when path exists and is neither a regular file nor a symbolic link (which
// is replaced, not followed).
int store_upload_at(upload_handle *handle, const char *path);
