// Starting the one-shot server on behalf of the client call.
#pragma once
#include "ztsystemexec.h"

// Starts a new server from /bin in the background through the shell,
// ending none. 0 on success; -1 when it is not executable or the shell
// fails.
INT4 exec_server_start(void);
