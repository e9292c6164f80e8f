// The socket both sides of the execution service share: the abstract
// address, receiving one NUL-terminated message, and the peer's user id.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include "ztsystemexec.h"

// AF_UNIX, a NUL, "system_exec_process", NULs to the end. Both sides pass
// the full size of the structure, so the name matches only at that length.
void exec_socket_address(struct sockaddr_un *addr);

// The same form of address for another name in the abstract namespace; -1
// when the name does not fit.
int exec_abstract_address(struct sockaddr_un *addr, const char *name);

// Milliseconds of the monotonic clock, for deadlines.
long long exec_monotonic_ms(void);

// Waits until fd can be read (or is reset or hung up) or the deadline
// passes; -1 with ETIMEDOUT then, or when poll fails.
int exec_readable_before(int fd, long long deadline_ms);

// No bound on the wait for a message.
enum { EXEC_WAIT_FOREVER = -1 };

// Receives into buf (size bytes) until the message's NUL has arrived, the
// peer has closed its side, or size bytes are in; buf is always
// NUL-terminated (a longer message is cut to size - 1 characters). With
// wait_ms 0 or more, the whole message must be in within that many
// milliseconds. -1 when a read fails or the time is up (errno ETIMEDOUT);
// errno is kept for the caller, and buf holds what did arrive.
int exec_receive_message(int fd, CHR1 *buf, size_t size, int wait_ms);

// Sends the text with its NUL; a peer that has gone never raises SIGPIPE.
// -1 when the send fails.
int exec_send_message(int fd, const CHR1 *text);

// The effective user id of the process at the other end (for a connection
// to a listener not yet accepted, the listener's). -1 when the kernel cannot
// tell.
int exec_peer_uid(int fd, uid_t *uid);

// Whether the process at the other end runs as this process's effective
// user or as root: anyone may bind a name in the abstract namespace, and a
// call believes only these. false when the kernel cannot tell.
bool exec_peer_is_own_or_root(int fd);
