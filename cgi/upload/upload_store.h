// Putting an uploaded file at its place under /tmp: the file that the
// upload was received into gets the name, without a second copy of its
// bytes, where the kernel can; otherwise it is copied.
#pragma once
#include "request/upload_file.h"

// The most a stored file may allow: no write by group or others, no set-id
// bit. Another user must never be able to change what data.cgi stored.
enum { STORED_FILE_PERMISSIONS = 0755 };

// Makes sure a regular file stands at path before an upload is stored
// there, as touch would, without following a link: an empty file of this
// process is made when nothing is there, and a symbolic link is replaced by
// one (never its target created or written). A regular file there is left
// as it is. 0 when a regular file stands at path; -1 otherwise (path is
// something else, or cannot be made).
int make_upload_destination(const char *path);

// Stores the upload open on handle (rewound by upload_open) at path, whole
// or not at all: path holds every byte of it on 0; on -1 nothing is left at
// path (an earlier file there is removed too). The file gets the permissions
// that writing it in place would have left (those of the regular file at
// path, else 0666 less the umask) within STORED_FILE_PERMISSIONS. Nothing
// is stored, and nothing removed, when path exists and is neither a regular
// file nor a symbolic link (which is replaced, not followed).
int store_upload_at(upload_handle *handle, const char *path);
