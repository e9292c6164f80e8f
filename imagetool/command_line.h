// The command line of the image tool: options applied in command-line
// order, then at most one action. Returns the exit code.
#pragma once

int blobsmith_main(int argc, char **argv);
void print_helps();

// The part of `path` behind its last "/" into input_filename. Returns 0, or
// SETTER_EINVAL for an empty path or a name that does not fit (reported
// with a message; never cut).
int parser_filename(const char *path);
