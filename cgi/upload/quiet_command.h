// Shell commands whose output is never read: preparing and removing files,
// and the device scripts that put their own work in the background.
#pragma once

// Runs command through "/bin/sh -c" and waits for the shell: a command that
// does its work itself ("touch ...", "rm ...") has done it on return; one
// that ends in "&" has started its work. The shell gets /dev/null as
// standard input, output and error and no other descriptor, so what it
// starts never holds the request or response streams. 0 when the shell ran
// and exited with status 0, else -1.
int run_quiet_command(const char *command);

// In a child about to exec: closes every descriptor from first up.
void close_descriptors_from(int first);
