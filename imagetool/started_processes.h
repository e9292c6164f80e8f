// Ending everything a started command left running: its process group, and
// the descendants that left the group.
#pragma once
#include <sys/types.h>

// How long the ending may take: SIGKILL ends a process at once unless it is
// inside the kernel (a flash write), and such a one is not waited for longer.
enum { END_WAIT_MS = 1000 };

// Kills the process group `group`, whose leader (pid `group`) must not be
// reaped yet: until it is, its number cannot go to another process. Then
// kills every child of this process that is left (the orphans of the
// group's descendants, which come to this process when it is their reaper)
// and reaps them, round after round until no child is left or END_WAIT_MS
// has passed. Returns true, with the leader's wait status in `*status`,
// when the leader was reaped.
bool end_started_processes(pid_t group, int *status);
