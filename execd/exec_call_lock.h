// Turns between client calls of different processes. Each call ends every
// server by name before it starts its own, so two calls at once would end
// each other's server; they take turns on a name in the abstract socket
// namespace, held while a socket of the caller is bound to it and listens.
// No file stands for it, so nothing planted at a device path can deny a
// turn, and the kernel frees the name when its holder ends, however it ends.
//
// Anyone may bind the name. The holder listens so that a waiter can connect
// without being accepted and read the holder's credentials: only a holder of
// the caller's own user or root is waited for. A name held by another user,
// or by a holder that cannot be told (it does not listen, or its queue is
// full), is given up after a moment: the call then goes on without the turn,
// and such a call ends no server by name (see exec_client.cc).
#pragma once

// The turn's name; like the service's, it fills the whole address.
#define ZT_SYSTEM_EXEC_TURN_NAME "zt_system_exec.turn"

// How long a call waits for a turn held by its own user or root. A turn
// lasts as long as the program the server runs, so the bound is generous.
enum { EXEC_CALL_LOCK_WAIT_MS = 60 * 1000 };

// How long a holder that cannot be told apart is waited for: long enough
// for a holder of the caller's own kind to go from its bind to its listen.
enum { EXEC_CALL_LOCK_UNKNOWN_HOLDER_MS = 500 };

// Waits up to wait_ms for the turn named name while it is held by a process
// of this user or root. Gives the descriptor that holds it, or -1 when the
// turn did not come in time, is held by another user or a holder that
// cannot be told, or no socket could be made; the caller then goes on
// without it.
int exec_call_lock_take(const char *name, int wait_ms);

// Ends the turn (closes the descriptor); -1 is ignored.
void exec_call_lock_release(int fd);
