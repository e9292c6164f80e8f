// Shell commands started in the background, whose output is never read.
#pragma once

// Runs command through "/bin/sh -c" and waits for the shell (the command
// itself puts its work in the background with "&"). The shell gets /dev/null
// as standard input, output and error and no other descriptor, so what it
// starts never holds the request or response streams. 0 when the shell ran
// and exited with status 0, else -1.
int run_background_command(const char *command);

// In a child about to exec: closes every descriptor from first up.
void close_descriptors_from(int first);
