// Locks between data.cgi processes, each a name in the abstract socket
// namespace: the lock is held by the one socket bound to its name. Binding
// is exclusive, and the kernel lets the name go when the holder's socket is
// closed, also when the holder dies. No file of /tmp takes part, so nothing
// another process puts under /tmp can stand in for a lock; a process of any
// kind that binds the name counts as its holder.
#pragma once

enum {
  LOCK_BUSY = -1,         // another process holds the lock
  LOCK_UNAVAILABLE = -2,  // no socket could be made or bound: treat it as held
};

// Takes the lock of name, waiting at most wait_ms milliseconds for its
// holder. Gives the socket that holds it (to be passed to release_lock),
// LOCK_BUSY when another holder kept it for the whole wait, or
// LOCK_UNAVAILABLE when the lock could not be tried at all. The socket is
// closed on exec, so no command started meanwhile keeps the lock after this
// process lets it go.
int take_lock(const char *name, int wait_ms);

// 1 when another process holds the lock of name, or when that cannot be
// told; 0 when it is free. The test takes the lock for a moment.
int lock_is_held(const char *name);

// Lets a lock go; a negative value is ignored.
void release_lock(int lock);
