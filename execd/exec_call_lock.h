// Turns between client calls of different processes. Each call ends every
// server by name before it starts its own, so two calls at once would end
// each other's server; they take turns on a name in the abstract socket
// namespace, held while a socket of the caller is bound to it. No file
// stands for it, so nothing planted at a device path can deny a turn, and
// the kernel frees the name when its holder ends, however it ends.
#pragma once

// The turn's name; like the service's, it fills the whole address.
#define ZT_SYSTEM_EXEC_TURN_NAME "zt_system_exec.turn"

// How long a call waits for its turn. A turn lasts as long as the program
// the server runs, so the bound is generous. A call that waits in vain goes
// on without the turn, as calls did before there were turns: the holder
// may be a process that only squats the name.
enum { EXEC_CALL_LOCK_WAIT_MS = 60 * 1000 };

// Waits up to wait_ms for the turn named name. Gives the descriptor that
// holds it, or -1 when the turn did not come in time or no socket could be
// made; the caller then goes on without it.
int exec_call_lock_take(const char *name, int wait_ms);

// Ends the turn (closes the descriptor); -1 is ignored.
void exec_call_lock_release(int fd);
