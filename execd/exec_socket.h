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

// Receives into buf (size bytes) until the message's NUL has arrived, the
// peer has closed its side, or size - 1 bytes are in; buf is always
// NUL-terminated. -1 when a read fails (errno is kept for the caller).
int exec_receive_message(int fd, CHR1 *buf, size_t size);

// Sends the text with its NUL; a peer that has gone never raises SIGPIPE.
// -1 when the send fails.
int exec_send_message(int fd, const CHR1 *text);

// The effective user id of the process at the other end. -1 when the kernel
// cannot tell.
int exec_peer_uid(int fd, uid_t *uid);
