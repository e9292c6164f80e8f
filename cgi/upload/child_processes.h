// The processes that a command started, as /proc shows them: the children
// of a given process, and the processes whose environment carries a mark.
#pragma once
#include <sys/types.h>

// Sends sig (0: only looks) to every process whose parent is parent and,
// when mark is given ("NAME=value"), to every process whose environment
// holds that entry. Gives how many of the latter were found (the marked
// ones), or -1 when /proc cannot be read.
int signal_command_processes(pid_t parent, const char *mark, int sig);
