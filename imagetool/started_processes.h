// Ending everything a started command left running: its process group, and
// the descendants that left the group.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

// How long the ending may take: SIGKILL ends a process at once unless it is
// inside the kernel (a flash write), and such a one is not waited for longer.
enum { END_WAIT_MS = 1000 };

// Ends the process group `group`, whose leader (pid `group`) must not be
// reaped yet: until it is, its number cannot go to another process. The
// leader's descendants, found through /proc, are stopped round by round
// (a stopped process cannot start another, and its children stay its own)
// until no new one shows, and then killed with the group: those in another
// group or session too. Children of this process that are left (orphans
// that came to it as their reaper) are killed as well, and all are reaped,
// until no child is left or END_WAIT_MS has passed. With `output` (fstat of
// the command's output pipe), the processes that hold that pipe are ended
// with their descendants too: where this process cannot be the reaper,
// that finds an orphan that cleared its environment and left the session.
// Returns true, with the leader's wait status in `*status`, when the leader
// was reaped.
bool end_started_processes(pid_t group, const struct stat *output, int *status);
