// Turns between client calls of different processes. Each call ends every
// server by name before it starts its own, so two calls at once would end
// each other's server; they take turns on an advisory lock of one file.
#pragma once

// The lock file: a device path every caller of the library agrees on.
#define ZT_SYSTEM_EXEC_LOCK_PATH "/tmp/zt_system_exec.lock"

// How long a call waits for its turn before it gives up. A turn lasts as
// long as the program the server runs, so the bound is generous.
enum { EXEC_CALL_LOCK_WAIT_MS = 60 * 1000 };

// Waits up to wait_ms for the turn. Gives the descriptor that holds it, or
// -1 when the lock file cannot be opened, is no regular file, or the turn
// did not come in time.
int exec_call_lock_take(const char *path, int wait_ms);

// Ends the turn (closes the descriptor); -1 is ignored.
void exec_call_lock_release(int fd);
