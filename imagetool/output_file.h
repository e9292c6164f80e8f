// Files the tool writes appear whole or not at all: each is written under a
// unique temporary name in the folder of its final name and renamed into
// place only once it is complete and closed. A run that fails removes its
// temporary file; a run killed half-way leaves only that file, under a name
// that no later run uses or trips on.
#pragma once
#include <cstddef>

#include "tool_settings.h"

// A final path of at most IMAGE_NAME_SIZE - 1 characters, a "." before its
// last component and ".XXXXXX" behind it.
enum { OUTPUT_TEMP_SIZE = IMAGE_NAME_SIZE + 16 };

struct output_file {
  int fd;                            // -1 when nothing is open
  char temp_path[OUTPUT_TEMP_SIZE];  // empty when no temporary file exists
};

// What becomes of a file that stands under the final name.
enum existing_rule {
  KEEP_EXISTING,     // it stays, and the new file is not put in place (EEXIST)
  REPLACE_EXISTING,  // the new file takes its name in one step
};

enum commit_result { COMMIT_DONE = 0, COMMIT_CLOSE_FAILED = -1, COMMIT_PLACE_FAILED = -2 };

// Creates the temporary file for `final_path` beside it, named "." + the
// final name + ".XXXXXX" with six random characters, opened for writing
// only, permissions 0600, never through a link. Returns 0, or -1 with errno
// set and nothing created.
int output_create(output_file *f, const char *final_path);

// Closes the temporary file and renames it to `final_path` as `rule` says.
// On failure the temporary file is removed and errno tells why (EEXIST: a
// file kept under the final name).
commit_result output_commit(output_file *f, const char *final_path, existing_rule rule);

// Closes and removes the temporary file; errno is kept for the caller's
// message.
void output_discard(output_file *f);
