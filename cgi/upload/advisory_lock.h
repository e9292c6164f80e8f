// Advisory locks between data.cgi processes, on lock files under /tmp.
#pragma once

enum {
  LOCK_UNAVAILABLE = -1,  // the lock file cannot be opened: work on without it
  LOCK_BUSY = -2,         // another process holds the lock
};

// Takes the exclusive lock of the file at path, waiting at most wait_ms
// milliseconds for its holder. Gives the descriptor that holds the lock (to
// be passed to release_lock), LOCK_BUSY when the wait ran out, or
// LOCK_UNAVAILABLE when the path cannot be opened as a regular file. The
// descriptor is closed on exec, so no command started meanwhile keeps the
// lock after this process lets it go.
int take_lock(const char *path, int wait_ms);

// 1 when another process holds the lock of the file at path, else 0.
int lock_is_held(const char *path);

// Lets a lock go; a negative value is ignored.
void release_lock(int fd);
