// Saving the whole request to a file and loading it back in place of the
// live request.
#pragma once

enum snapshot_result {
  SNAPSHOT_IO_ERROR = 0,       // the file could not be opened, written or read in full
  SNAPSHOT_NO_MEMORY = 1,      // an allocation failed while loading
  SNAPSHOT_OK = 2,             // success
  SNAPSHOT_WRONG_VERSION = 3,  // the file does not start with the version tag
};

// A failed save leaves no file behind.
snapshot_result save_request_snapshot(const char *path);

// Replaces the environment texts and the form entries; sets env_restored on
// success. A failed load leaves the list empty and env_restored clear.
snapshot_result load_request_snapshot(const char *path);

// Frees the texts that a failed load left in the environment (capture_cgi_env
// calls it before it replaces them).
void free_partial_snapshot_texts();
